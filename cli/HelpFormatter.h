#pragma once
// CLI11's help in the layout the programs share (HelpLayout.h), for nem-sim and nem-monitor.

namespace CLI {
class App;
} // namespace CLI

namespace nem {

// Lays the app's help out in the common layout, its description and footer included, and gives
// it -h, --help and -V, --version in the common words; --version prints helpVersionLine() of the
// app's name. Options in the group "" stay out of the help.
void useCommonHelp(CLI::App& app);

} // namespace nem
