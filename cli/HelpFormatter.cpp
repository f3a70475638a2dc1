#include "HelpFormatter.h"

#include "HelpLayout.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nem {

namespace {

// Usage, description, options, notes, as HelpLayout.h says. Each option shows the value it takes
// and nothing more: CLI11 would add "Needs: ..." and "Excludes: ..." to the names, which the
// descriptions say in words instead.
class CommonHelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode) const override {
        std::string text = helpUsageLine(name) + '\n';
        if (!app->get_description().empty())
            text += app->get_description() + '\n';
        // Each group under its heading; CLI11's own list would leave an empty line for the
        // options kept out of the help.
        for (const std::string& group : app->get_groups()) {
            const std::vector<const CLI::Option*> options =
                app->get_options([&group](const CLI::Option* option) {
                    return option->get_group() == group && option->nonpositional();
                });
            if (!group.empty() && !options.empty())
                text += make_group(group, false, options);
        }
        if (!app->get_footer().empty())
            text += '\n' + app->get_footer() + '\n';
        return text;
    }

    std::string make_option(const CLI::Option* option, bool) const override {
        const std::vector<std::string>& shortNames = option->get_snames();
        const std::vector<std::string>& longNames = option->get_lnames();
        const std::string value = option->get_type_size() == 0 ? "" : option->get_type_name();
        return helpEntry(helpOptionNames(shortNames.empty() ? "" : shortNames.front(),
                                         longNames.empty() ? "" : longNames.front(), value),
                         option->get_description());
    }
};

} // namespace

void useCommonHelp(CLI::App& app) {
    app.formatter(std::make_shared<CommonHelpFormatter>());
    app.set_help_flag("-h,--help", std::string(kHelpOptionDescription));
    app.set_version_flag("-V,--version", helpVersionLine(app.get_name()),
                         std::string(kVersionOptionDescription));
}

} // namespace nem
