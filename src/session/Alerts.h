#pragma once
// Modal questions to the user, asked through the presenter the tab installs
// in the session's services.

#include <cstddef>
#include <string>
#include <vector>

namespace lv {

// Buttons are listed in the order shown; the answer is the index of the
// button pressed.
struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual size_t present(const Alert& alert) = 0;
};

} // namespace lv
