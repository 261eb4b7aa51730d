#pragma once
// The application on the desktop backing (GTK 4 and WebKitGTK), built only
// where those are installed.
#include "Velloc/app/LaunchArguments.h"

#include <string>
#include <vector>

// Runs the application as the desktop's single instance: `files` (the
// command line without the program and the launch arguments) are opened in
// the running instance when there is one, else in a new report window.
// Returns the exit status.
int runDesktopApplication(const std::string &program, const std::vector<std::string> &files,
                          const velloc::app::LaunchArguments &launch);
