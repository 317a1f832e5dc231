// The parts of RegisterResources, one a table file.
#pragma once

namespace resources {

void RegisterMenus();
void RegisterStrings();
void RegisterDialogs();
void RegisterPictures();

} // namespace resources
