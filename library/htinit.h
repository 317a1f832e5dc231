// The conversions the browser knows, and the viewers from [Viewers].
#pragma once

void HTFormatInit();
