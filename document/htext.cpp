#include "document/htext.h"

#include "library/winutils.h"

void HText_free(HText* me) {
    WinFree(me);
}
