// The client program's runs as the installer makes them: a real process, waited for without
// time-out, in the installer's own current directory and environment.
#pragma once

#include "installer/uInstallRun.h"

namespace installer {

class TProcessClientRunner : public IClientRunner {
public:
    bool RunAndWait(const std::string& program, const std::vector<std::string>& args) override;
};

} // namespace installer
