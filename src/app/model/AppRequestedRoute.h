#pragma once

namespace velbrook {

// The section the model asks the root view to show.
enum class AppRequestedRoute { sessions, deliveries, studio };

} // namespace velbrook
