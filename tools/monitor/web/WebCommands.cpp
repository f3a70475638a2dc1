#include "WebCommands.h"

#include "PageCommand.h"
#include "PageSession.h"

#include <type_traits>

namespace nem {

WebCommands::WebCommands(boost::asio::io_context& io, const ServerAddress& server)
    : guides(io), checks(io, server) {}

void WebCommands::onCommand(const std::shared_ptr<StreamSession>& page, std::string_view text) {
    std::visit(
        [&](const auto& command) {
            using Command = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<Command, RunChecksCommand>)
                checks.request(page);
            else if constexpr (std::is_same_v<Command, StartGuideCommand>)
                guides.start(page, command.slot);
            else if constexpr (std::is_same_v<Command, RepeatGuideStepCommand>)
                guides.repeatStep(page);
            else if constexpr (std::is_same_v<Command, StopGuideCommand>)
                guides.stop(page);
            else
                page->offer(std::make_shared<const std::string>(refusalMessage(command.reason)),
                            StreamSession::kNoSlot);
        },
        readPageCommand(text));
}

} // namespace nem
