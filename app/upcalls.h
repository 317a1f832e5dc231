// Hands the library, the document and the view the calls that reach up into
// the main frame and the application, and the library the document's builder
// and the view's image converters: the one installer, at start-up.
#pragma once

void InstallUpcalls();
