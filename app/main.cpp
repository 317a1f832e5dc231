// The browser's entry: the one application object runs it.
#include "platform/framework/winapp.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
