// What the fuzz targets of the protocol clients share (fuzz_support.cpp,
// linked into each of them): the check of a property, and a leak check of
// each input alone rather than at exit.
#pragma once

// Stops the run when `ok` is false, so that libFuzzer keeps the input.
void check(bool ok);
