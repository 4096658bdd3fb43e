// Which loop a framework thread runs, and where that loop comes from.
// Default-type threads always run a DefaultMessageLoop. UI-type threads run
// the loop the UI host installs (the GTK host puts its main-loop
// implementation here at start-up); with none installed they run a
// DefaultMessageLoop too, which is what headless tests use.
//
//   nbase::SetUiMessageLoopFactory([] { return std::make_shared<GtkMessageLoop>(); });
//   auto loop = nbase::CreateMessageLoop(nbase::MessageLoopType::kUI);
//
// Threads: CreateMessageLoop is safe from any thread. Install the UI factory
// before the UI thread starts; the factory runs on the thread that will run
// the loop.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/message_loop.h"

namespace nbase {

enum class MessageLoopType {
  kDefault,  // a plain task loop
  kUI,       // the UI kit's loop over window messages
};

using MessageLoopFactory = std::function<std::shared_ptr<MessageLoop>()>;

// Installs the factory of UI-type loops; an empty factory restores the plain
// loop.
void SetUiMessageLoopFactory(MessageLoopFactory factory);

// A new loop of `type`; null only when an installed UI factory returns null.
std::shared_ptr<MessageLoop> CreateMessageLoop(MessageLoopType type);

}  // namespace nbase
