#include "api/collection_scope.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/text_store.hpp"

namespace tyvo {
namespace {

// Read as replies are: the names point into the text store that comes with the scope.
std::expected<json::Held<ApiCollectionScope>, json::ReadError> read(std::string_view text) {
    // The store is shared and handed to Held, so the text and arena that the read names point into
    // outlive this function.
    auto store = std::make_shared<json::TextStore>(std::string(text));
    json::Reader r(store->text(), json::ReadOptions{.arena = &store->arena()});
    ApiCollectionScope out;
    // finish is checked only after a successful read, so anything left after the scope, such as a
    // sixth array element, still fails the whole read.
    if (!read_api_collection_scope(r, out) || !r.finish()) return std::unexpected(r.error());
    return json::Held<ApiCollectionScope>(std::move(out), std::move(store));
}

// Reduces a read to "ok" or its full error text, so that table cases compare one string.
std::string outcome(std::string_view text) {
    auto r = read(text);
    return r ? std::string("ok") : r.error().to_string();
}

// A member is written before the scope to show that write_scope_field appends a keyed member after
// existing ones, separating comma included.
std::string written(const ApiCollectionScope& scope) {
    json::Writer w;
    w.begin_object();
    w.key("before").integer(1);
    write_scope_field(w, scope);
    w.end_object();
    return w.take();
}

TEST(CollectionScope, AllProjectsHasFourNones) {
    auto s = read(R"({"type":"all_projects"})");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ((*s)->type, CollectionScopeType::AllProjects);
    EXPECT_FALSE((*s)->project_id);
    EXPECT_FALSE((*s)->project_name);
    EXPECT_FALSE((*s)->project_display_name);
    EXPECT_FALSE((*s)->todo_id);
    EXPECT_EQ(written(**s),
              R"({"before":1,"scope":{"type":"all_projects","projectId":null,"projectName":null,"projectDisplayName":null}})");
}

TEST(CollectionScope, TodoIdWrittenLastOnlyWhenPresent) {
    // Members come in reverse order, followed by an unknown "extra" member with nested content;
    // the read ignores order and skips the unknown member.
    auto s = read(R"({"todoId":12,"projectDisplayName":"D \"x\"","projectName":"p","projectId":3,"type":"todo","extra":[{}]})");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ((*s)->type, CollectionScopeType::Todo);
    // Output order follows the writer rather than the input, and the escaped quote in the display
    // name comes back escaped.
    EXPECT_EQ(written(**s),
              R"({"before":1,"scope":{"type":"todo","projectId":3,"projectName":"p","projectDisplayName":"D \"x\"","todoId":12}})");

    // A default scope with only the type set, written into an object with no earlier member, shows
    // that no leading comma is emitted.
    ApiCollectionScope only;
    only.type = CollectionScopeType::Project;
    json::Writer w;
    w.begin_object();
    write_scope_field(w, only);
    w.end_object();
    EXPECT_EQ(w.str(), R"({"scope":{"type":"project","projectId":null,"projectName":null,"projectDisplayName":null}})");
}

TEST(CollectionScope, NullsAndArrayForm) {
    auto s = read(R"({"type":"project","projectId":null,"projectName":null})");
    ASSERT_TRUE(s);
    EXPECT_FALSE((*s)->project_id);

    auto a = read(R"(["project",4,"n",null,null])");
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_EQ((*a)->project_id, 4);
    EXPECT_EQ((*a)->project_name, "n");
    EXPECT_FALSE((*a)->project_display_name);
    EXPECT_FALSE((*a)->todo_id);
}

TEST(CollectionScope, Failures) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Missing `type` is reported at the closing brace, column 15. Variant names are
    // case-sensitive, a null type is refused, and a repeated key fails at the second one. An array
    // of two elements reports its length against the required 5, and a sixth element is reported
    // as trailing characters.
    const Case cases[] = {
        {R"({"projectId":1})", "missing field `type` at line 1 column 15"},
        {R"({"type":"Project"})", "unknown variant `Project`, expected one of `all_projects`, `project`, `todo` at line 1 column 17"},
        {R"({"type":null})", "expected value at line 1 column 9"},
        {R"({"type":"todo","type":"todo"})", "duplicate field `type` at line 1 column 21"},
        {R"({"type":"todo","projectId":"3"})", "invalid type: string \"3\", expected i64 at line 1 column 30"},
        {R"("all_projects")", "invalid type: string \"all_projects\", expected struct ApiCollectionScope at line 1 column 14"},
        {R"(["project",4])", "invalid length 2, expected struct ApiCollectionScope with 5 elements at line 1 column 13"},
        {R"(["project",4,null,null,null,null])", "trailing characters at line 1 column 29"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;

    // A type written as an object keyed by a variant name, here {"project":null}, is also accepted
    // and read as Project.
    auto type = read(R"({"type":{"project":null}})");
    ASSERT_TRUE(type);
    EXPECT_EQ((*type)->type, CollectionScopeType::Project);
}

TEST(CollectionScope, TypeMatcher) {
    // The matcher gives the same unknown-variant text as the reader, but without a position.
    EXPECT_EQ(match_api_collection_scope_type("todo"), CollectionScopeType::Todo);
    EXPECT_EQ(match_api_collection_scope_type("all"),
              std::unexpected(std::string("unknown variant `all`, expected one of `all_projects`, `project`, `todo`")));
    EXPECT_EQ(collection_scope_type_wire(CollectionScopeType::AllProjects), "all_projects");
}

// Inside another record the scope is found by the engine.
struct Holder {
    // Holder embeds a scope so that the generic record engine has to read and write it as an
    // ordinary member.
    ApiCollectionScope scope;
    std::int64_t n = 0;
};
// The table's member order decides the written order: scope first, then n, whatever order the
// input used.
inline auto json_table(std::type_identity<Holder>) {
    return json::record("Holder", json::member("scope", &Holder::scope), json::member("n", &Holder::n));
}

TEST(CollectionScope, AsMemberOfAnotherRecord) {
    auto h = json::read_record<Holder>(R"({"n":2,"scope":{"type":"project","projectId":9}})");
    ASSERT_TRUE(h) << h.error().to_string();
    EXPECT_EQ((*h)->scope.project_id, 9);
    json::Writer w;
    json::write_record(w, *h);
    EXPECT_EQ(w.str(), R"({"scope":{"type":"project","projectId":9,"projectName":null,"projectDisplayName":null},"n":2})");
}

TEST(EmptyListTextTest, Forms) {
    struct Case {
        const char* name;
        ApiCollectionScope scope;
        bool project_form;
        std::int64_t project_id;
        std::string expected;
    };
    // Builds a Project scope with id 3 and the given display name and name, either of which may be
    // none.
    auto project = [](std::optional<std::string_view> display, std::optional<std::string_view> name) {
        ApiCollectionScope s;
        s.type = CollectionScopeType::Project;
        s.project_id = 3;
        s.project_display_name = std::move(display);
        s.project_name = std::move(name);
        return s;
    };
    // The display name is preferred over the name, and a blank display name, including the unicode
    // blank case, gives the bare id instead of falling back to the name. An empty name counts as
    // no label. The scope's project id wins over the passed one. With no project in the scope,
    // project_form true uses the passed id, and false gives the plain message.
    const Case cases[] = {
        {"display name", project("Alpha", "alpha"), false, 0, "No todos in project \"Alpha\" (3)."},
        {"name only", project(std::nullopt, "alpha"), false, 0, "No todos in project \"alpha\" (3)."},
        {"blank display name does not fall back", project("   ", "alpha"), false, 0, "No todos in project 3."},
        {"unicode blank display name", project("\xE2\x80\x83\xC2\xA0", "alpha"), false, 0, "No todos in project 3."},
        {"empty name", project(std::nullopt, ""), false, 0, "No todos in project 3."},
        {"no label", project(std::nullopt, std::nullopt), false, 0, "No todos in project 3."},
        {"scope id wins", project("A", std::nullopt), true, 9, "No todos in project \"A\" (3)."},
        {"no project, flag off", ApiCollectionScope{}, false, 9, "No todos."},
        {"no project, flag on", ApiCollectionScope{}, true, 9, "No todos in project 9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(empty_list_text("todos", c.scope, c.project_form, c.project_id), c.expected);
    }
}

}  // namespace
}  // namespace tyvo
