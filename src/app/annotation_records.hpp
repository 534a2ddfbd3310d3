#pragma once
// What a click on a chart or comment card asks for, and where the card's buttons were painted.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/orvu_ui/geometry.hpp"

namespace plenko::app {

struct GoToAnchor {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    friend bool operator==(const GoToAnchor &, const GoToAnchor &) = default;
};
struct PromptChartEdit {
    std::string chart_id;
    friend bool operator==(const PromptChartEdit &, const PromptChartEdit &) = default;
};
struct RemoveChart {
    std::string chart_id;
    friend bool operator==(const RemoveChart &, const RemoveChart &) = default;
};
struct QuickReply {
    std::string comment_id;
    friend bool operator==(const QuickReply &, const QuickReply &) = default;
};
struct PromptCommentEdit {
    std::string comment_id;
    friend bool operator==(const PromptCommentEdit &, const PromptCommentEdit &) = default;
};
struct ToggleResolved {
    std::string comment_id;
    bool resolved = false; // the flag the thread gets
    friend bool operator==(const ToggleResolved &, const ToggleResolved &) = default;
};
struct RemoveComment {
    std::string comment_id;
    friend bool operator==(const RemoveComment &, const RemoveComment &) = default;
};

using AnnotationCommand = std::variant<GoToAnchor, PromptChartEdit, RemoveChart, QuickReply,
                                       PromptCommentEdit, ToggleResolved, RemoveComment>;

// A card button's region in window coordinates and what it does.
struct AnnotationHit {
    orvu_ui::Rect rect{};
    AnnotationCommand command;
    friend bool operator==(const AnnotationHit &, const AnnotationHit &) = default;
};

} // namespace plenko::app
