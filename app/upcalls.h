// Hands the library, the document and the view the calls that reach up into
// the main frame and the application.
#pragma once

void InstallUpcalls();
