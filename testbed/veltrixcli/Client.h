// The stand-in for the served application's client program, veltrixcli.exe. The installer starts
// it with " -b " for a data backup and with " -u " and a package path to apply a package; started
// without arguments it is the application itself. What it does is steered by veltrixcli.control
// beside it, so tests reach every path of an installation run:
//
//   [Control]
//   Keep=*              update runs leave these packages in place ("*" or names, comma separated)
//   ApplyOnRun=3        a package is applied only on its third update run; earlier ones leave it
//   ExitEarly=1         every run ends at once with exit code 3 and does nothing, logs nothing
//   ExitCode=7          the exit code of an ordinary run (default 0)
//   Sleep=300           milliseconds every run waits before it acts
//   StartSleep=60000    milliseconds a start without arguments stays running after its log line
//   HoldUntil=/tmp/go   a backup run, after its log line, waits until this host file exists (a
//                       minute at the most), so a test can act while the installer waits for it
//   NewFiles=a.new,B.NEW   update runs write these files beside the program
//   Notes=<p>text</p>   update runs write veltrixmanual/update.html beside the program
//
// Applying a package moves it into the subfolder ok/ of its folder (made when missing). Every run
// appends one line to veltrixcli.log beside the program: "backup V", "update PATH V" or "start V",
// V being the program's own file version ("2.1.0.108").
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testbed {

// The file a package path given on the command line names.
using THostPath = std::function<std::filesystem::path(const std::string& argument)>;

// One run of the client program whose own file is `self`, with the program's arguments.
int RunClient(const std::filesystem::path& self, int argc, char** argv, const THostPath& hostPath);

} // namespace testbed
