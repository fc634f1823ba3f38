#pragma once

#include <QString>

#include <functional>

namespace velbrook::test {

// While one exists, every rename() in this process (the store's staging and its state
// writes included) first asks the rule: an errno makes that rename fail with it, 0 lets
// it through. One at a time.
class FailingRename {
public:
    using Rule = std::function<int(const QString &destination)>;

    explicit FailingRename(Rule rule);
    ~FailingRename();

    FailingRename(const FailingRename &) = delete;
    FailingRename &operator=(const FailingRename &) = delete;

    // Fails the `nth` rename (from 1) whose destination contains `fragment`, then no other.
    static Rule nth(const QString &fragment, int nth, int error);
};

// The same for chmod(), asked with the path whose mode changes: the store's permission
// changes fail as they would on a file system that refuses them, even for root.
class FailingChmod {
public:
    explicit FailingChmod(FailingRename::Rule rule);
    ~FailingChmod();

    FailingChmod(const FailingChmod &) = delete;
    FailingChmod &operator=(const FailingChmod &) = delete;
};

} // namespace velbrook::test
