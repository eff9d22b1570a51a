#pragma once
// The `scope` member of list replies: which collection a list covers.
#include <cstdint>
#include <optional>
#include <string>

namespace tyvo {

enum class CollectionScopeType { AllProjects, Project, Todo };  // "all_projects", "project", "todo"

struct ApiCollectionScope {
    CollectionScopeType type = CollectionScopeType::AllProjects;
    std::optional<std::int64_t> project_id;
    std::optional<std::string> project_name;
    std::optional<std::string> project_display_name;
    std::optional<std::int64_t> todo_id;
};

}  // namespace tyvo
