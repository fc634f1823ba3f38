#pragma once

class QWidget;

namespace velbrook {

// How screen readers meet the kit's widgets that are more than what Qt makes of them: the
// avatars and the logo are decoration (the name or the brand is written beside them, and
// reading it twice only slows the listener down), and a section's heading is a heading a
// reader can jump between. Each such widget calls install() as it is made.
class KitAccessibility final {
public:
    KitAccessibility() = delete;

    // Idempotent.
    static void install();
};

} // namespace velbrook
