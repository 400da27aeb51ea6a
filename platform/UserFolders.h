// The user's own host folders as the XDG base and user directories name them (UTF-8 host
// paths): where the settings file and the documents folder lie.
#pragma once

#include <string>

namespace platform {

// $HOME, else the home folder of the user's password entry; empty when there is none.
std::string HomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; empty without a home folder.
std::string ConfigHome();
// The folder that holds the user's documents: $XDG_DOCUMENTS_DIR, else the entry of
// user-dirs.dirs in the config folder, else ~/Documents; the home folder when that is no
// folder, and empty when neither is one.
std::string DocumentsHostFolder();

} // namespace platform
