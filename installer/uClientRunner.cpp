/*
 * Runs the client as a real process through platform::RunAndWait and reports an operating-system
 * failure to start it as false.
 */
#include "installer/uClientRunner.h"

#include "platform/Exceptions.h"
#include "platform/Processes.h"

namespace installer {

bool TProcessClientRunner::RunAndWait(const std::string& program,
                                      const std::vector<std::string>& args) {
    try {
        platform::RunAndWait(program, args, "");
        return true;
    } catch (const platform::EOSError&) {
        return false;
    }
}

} // namespace installer
