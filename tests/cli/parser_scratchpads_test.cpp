// Options of the scratchpads group.
#include <gtest/gtest.h>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using namespace parser_test;

// Wraps a scratchpads command into the top-level Command, as the projects and agents helpers do.
// Cases below write scratchpads(List{{...}}): the outer braces build the group struct, and the
// inner designated initializers fill the aggregate it holds.
Command scratchpads(ScratchpadsCommand c) { return Command{std::move(c)}; }

// Covers the accepted shape of each subcommand. Repeated --tag values are kept in order with
// duplicates, --query may be empty, and --offset takes a leading plus ("+2" becomes 2). The
// section heading and the name keep their surrounding spaces. Content comes from one of three
// sources. --content gives inline text, so "-" and "" are literal. --content-file "-" means
// standard input, and any other value is a file path, spaces allowed.
TEST(ParserScratchpadsTest, Accepts) {
    using namespace scratchpads_cmd;
    using M = ApiScratchpadReadMode;
    // --mode maps full, content, headings and section to ApiScratchpadReadMode values, and
    // --section-heading appears only with section. update passes with just a --tag, and
    // --expected-revision "007" reads as 7. delete accepts either --confirm or --force; the
    // expected Delete is the same for both and records neither.
    expect_accepts({
        {{"scratchpads", "list", "--project-id", "3"}, scratchpads(List{{.project_id = 3}})},
        {{"scratchpads", "list", "--project-id", "3", "--tag", "a", "--tag", "a", "--query", "", "--include-archived",
          "--offset", "+2", "--limit", "5", "--json"},
         scratchpads(List{{.project_id = 3,
                           .tags = {"a", "a"},
                           .query = "",
                           .include_archived = true,
                           .offset = 2,
                           .limit = 5,
                           .json = true}})},
        {{"scratchpads", "read", "5", "--project-id", "3"}, scratchpads(Read{{.id = 5, .project_id = 3}})},
        {{"scratchpads", "read", "5", "--project-id", "3", "--mode", "section", "--section-heading", " Usage ",
          "--offset", "0", "--limit", "1"},
         scratchpads(Read{{.id = 5,
                           .project_id = 3,
                           .mode = M::Section,
                           .section_heading = " Usage ",
                           .offset = 0,
                           .limit = 1}})},
        {{"scratchpads", "read", "5", "--project-id", "3", "--mode", "headings", "--json"},
         scratchpads(Read{{.id = 5, .project_id = 3, .mode = M::Headings, .json = true}})},
        {{"scratchpads", "read", "5", "--project-id", "3", "--mode", "full"},
         scratchpads(Read{{.id = 5, .project_id = 3, .mode = M::Full}})},
        {{"scratchpads", "read", "5", "--project-id", "3", "--mode", "content"},
         scratchpads(Read{{.id = 5, .project_id = 3, .mode = M::Content}})},
        {{"scratchpads", "create", "--project-id", "3", "--name", "n", "--content", ""},
         scratchpads(Create{{.project_id = 3, .name = "n", .content = text_source::Inline{""}}})},
        {{"scratchpads", "create", "--project-id", "3", "--name", " n ", "--content", "-", "--tag", "t"},
         scratchpads(Create{{.project_id = 3, .name = " n ", .content = text_source::Inline{"-"}, .tags = {"t"}}})},
        {{"scratchpads", "create", "--project-id", "3", "--name", "n", "--content-file", "-"},
         scratchpads(Create{{.project_id = 3, .name = "n", .content = text_source::Stdin{}}})},
        {{"scratchpads", "create", "--project-id", "3", "--name", "n", "--content-file", "a b.md", "--json"},
         scratchpads(Create{{.project_id = 3, .name = "n", .content = text_source::File{"a b.md"}, .json = true}})},
        {{"scratchpads", "update", "5", "--project-id", "3", "--expected-revision", "2", "--tag", "x"},
         scratchpads(Update{{.id = 5, .project_id = 3, .expected_revision = 2, .tags = {"x"}}})},
        {{"scratchpads", "update", "5", "--project-id", "3", "--expected-revision", "2", "--name", "n",
          "--content-file", "f"},
         scratchpads(Update{{.id = 5,
                             .project_id = 3,
                             .expected_revision = 2,
                             .name = "n",
                             .content = text_source::File{"f"}}})},
        {{"scratchpads", "append", "5", "--project-id", "3", "--expected-revision", "2", "--newline", "--content",
          "x"},
         scratchpads(Append{{.id = 5,
                             .project_id = 3,
                             .content = text_source::Inline{"x"},
                             .expected_revision = 2,
                             .newline = true}})},
        {{"scratchpads", "append", "5", "--project-id", "3", "--expected-revision", "2", "--content-file", "-"},
         scratchpads(Append{{.id = 5, .project_id = 3, .content = text_source::Stdin{}, .expected_revision = 2}})},
        {{"scratchpads", "rename", "5", "--project-id", "3", "--name", "n", "--expected-revision", "007", "--json"},
         scratchpads(Rename{{.id = 5, .project_id = 3, .name = "n", .expected_revision = 7, .json = true}})},
        {{"scratchpads", "archive", "5", "--project-id", "3"}, scratchpads(Archive{{.id = 5, .project_id = 3}})},
        {{"scratchpads", "unarchive", "--json", "5", "--project-id", "3"},
         scratchpads(Unarchive{{.id = 5, .project_id = 3, .json = true}})},
        {{"scratchpads", "delete", "5", "--project-id", "3", "--expected-revision", "2", "--confirm"},
         scratchpads(Delete{{.id = 5, .project_id = 3, .expected_revision = 2}})},
        {{"scratchpads", "delete", "--force", "5", "--project-id", "3", "--expected-revision", "2"},
         scratchpads(Delete{{.id = 5, .project_id = 3, .expected_revision = 2}})},
    });
}

// The list cases show that value checks run before required-flag checks: --limit 0 and a bare
// --query are reported although --project-id is also absent. An empty --tag is rejected, while
// duplicate tags are accepted above. For read, the pairing of --mode and --section-heading is
// checked before the required values. "--mode section" with no id names the missing heading, and a
// whitespace heading without --project-id is reported as empty.
TEST(ParserScratchpadsTest, RejectsListAndRead) {
    // Shared tail of the invalid --mode messages, listing the four modes in this order. Matching
    // is case-sensitive, so "Full" fails just like the unknown "all".
    const std::string mode_choices = "expected one of: full, content, headings, section";
    // Among read's required values the order is <id>, then --project-id: "read" alone names <id>,
    // and "read 5" names --project-id. A heading given without --mode section fails whether --mode
    // is absent or set to full, and in either flag order. A non-numeric id has its own code,
    // invalid_scratchpad_id, and a second positional word is unexpected.
    expect_rejects({
        {{"scratchpads", "list"}, "missing_argument", "missing required argument: --project-id", "scratchpads list"},
        {{"scratchpads", "list", "--project-id", "3", "--include-archived", "--include-archived"}, "duplicate_flag",
         "duplicate flag: --include-archived", "scratchpads list"},
        {{"scratchpads", "list", "--project-id", "3", "--tag", ""}, "invalid_argument",
         "invalid --tag: must not be empty", "scratchpads list"},
        {{"scratchpads", "list", "5"}, "unexpected_argument", "unexpected argument: 5", "scratchpads list"},
        {{"scratchpads", "list", "--mode", "full"}, "unknown_flag", "unknown flag: --mode", "scratchpads list"},
        {{"scratchpads", "list", "--limit", "0"}, "invalid_limit", "invalid --limit: 0; expected a positive integer",
         "scratchpads list"},
        {{"scratchpads", "list", "--query"}, "missing_argument", "missing required argument: --query",
         "scratchpads list"},

        {{"scratchpads", "read", "5", "--project-id", "3", "--mode", "section"}, "missing_argument",
         "missing required argument: --section-heading", "scratchpads read"},
        {{"scratchpads", "read", "5", "--project-id", "3", "--section-heading", "Usage"}, "invalid_argument",
         "invalid --section-heading: only valid with --mode section", "scratchpads read"},
        {{"scratchpads", "read", "5", "--project-id", "3", "--section-heading", "Usage", "--mode", "full"},
         "invalid_argument", "invalid --section-heading: only valid with --mode section", "scratchpads read"},
        {{"scratchpads", "read", "--mode", "section"}, "missing_argument",
         "missing required argument: --section-heading", "scratchpads read"},
        {{"scratchpads", "read", "--mode", "Full"}, "invalid_value", "invalid --mode: Full; " + mode_choices,
         "scratchpads read"},
        {{"scratchpads", "read", "--mode", "all"}, "invalid_value", "invalid --mode: all; " + mode_choices,
         "scratchpads read"},
        {{"scratchpads", "read", "5", "--mode", "section", "--section-heading", " "}, "invalid_argument",
         "invalid --section-heading: must not be empty", "scratchpads read"},
        {{"scratchpads", "read"}, "missing_argument", "missing required argument: <id>", "scratchpads read"},
        {{"scratchpads", "read", "5"}, "missing_argument", "missing required argument: --project-id",
         "scratchpads read"},
        {{"scratchpads", "read", "x"}, "invalid_scratchpad_id", "invalid scratchpad id: x", "scratchpads read"},
        {{"scratchpads", "read", "5", "6"}, "unexpected_argument", "unexpected argument: 6", "scratchpads read"},
        {{"scratchpads", "read", "5", "--tag", "a"}, "unknown_flag", "unknown flag: --tag", "scratchpads read"},
    });
}

// For create, missing inputs are reported in a fixed order: --project-id first, then --name, then
// the content source, so a bare create names --project-id. --content and --content-file exclude
// each other. The message lists the flag seen first and then the one that clashed, while repeating
// the same flag is a duplicate instead. A whitespace-only --name is empty, and --expected-revision
// is unknown to create.
TEST(ParserScratchpadsTest, RejectsCreateUpdateAppend) {
    // Message for an update that names no field to change. --expected-revision alone does not
    // count, but a single --tag does, as the accepted cases show.
    const std::string nothing = "specify at least one of --name, --content, --content-file, or --tag";
    // update and append both require --expected-revision, reported once the id and project id are
    // present. append needs a content source even with --newline set. The revision must be a plain
    // positive integer: 0, -1 and +1 fail with invalid_expected_revision, though "+2" is fine for
    // --offset and "007" for a revision. That value check comes before the missing --project-id.
    expect_rejects({
        {{"scratchpads", "create", "--project-id", "3", "--name", "abc"}, "missing_argument",
         "missing required argument: --content or --content-file", "scratchpads create"},
        {{"scratchpads", "create", "--name", "abc", "--content", "x"}, "missing_argument",
         "missing required argument: --project-id", "scratchpads create"},
        {{"scratchpads", "create", "--project-id", "3", "--content", "x"}, "missing_argument",
         "missing required argument: --name", "scratchpads create"},
        {{"scratchpads", "create"}, "missing_argument", "missing required argument: --project-id",
         "scratchpads create"},
        {{"scratchpads", "create", "--content", "a", "--content-file", "b"}, "conflicting_flags",
         "conflicting flags: --content and --content-file; choose only one of --content or --content-file",
         "scratchpads create"},
        {{"scratchpads", "create", "--content-file", "a", "--content", "b"}, "conflicting_flags",
         "conflicting flags: --content-file and --content; choose only one of --content or --content-file",
         "scratchpads create"},
        {{"scratchpads", "create", "--content-file", "a", "--content-file", "b"}, "duplicate_flag",
         "duplicate flag: --content-file", "scratchpads create"},
        {{"scratchpads", "create", "--content", "a", "--content"}, "duplicate_flag", "duplicate flag: --content",
         "scratchpads create"},
        {{"scratchpads", "create", "--content-file"}, "missing_argument", "missing required argument: --content-file",
         "scratchpads create"},
        {{"scratchpads", "create", "--name", "  "}, "invalid_argument", "invalid --name: must not be empty",
         "scratchpads create"},
        {{"scratchpads", "create", "5"}, "unexpected_argument", "unexpected argument: 5", "scratchpads create"},
        {{"scratchpads", "create", "--expected-revision", "1"}, "unknown_flag", "unknown flag: --expected-revision",
         "scratchpads create"},

        {{"scratchpads", "update", "5", "--project-id", "3", "--expected-revision", "2"}, "invalid_argument",
         nothing, "scratchpads update"},
        {{"scratchpads", "update", "5", "--project-id", "3", "--name", "x"}, "missing_argument",
         "missing required argument: --expected-revision", "scratchpads update"},
        {{"scratchpads", "update"}, "missing_argument", "missing required argument: <id>", "scratchpads update"},
        {{"scratchpads", "update", "5", "--name", "x"}, "missing_argument",
         "missing required argument: --project-id", "scratchpads update"},

        {{"scratchpads", "append", "5", "--project-id", "3", "--expected-revision", "2", "--newline"},
         "missing_argument", "missing required argument: --content or --content-file", "scratchpads append"},
        {{"scratchpads", "append", "5", "--project-id", "3", "--content", "x"}, "missing_argument",
         "missing required argument: --expected-revision", "scratchpads append"},
        {{"scratchpads", "append"}, "missing_argument", "missing required argument: <id>", "scratchpads append"},
        {{"scratchpads", "append", "5", "--content", "x"}, "missing_argument",
         "missing required argument: --project-id", "scratchpads append"},
        {{"scratchpads", "append", "5", "--newline", "--newline"}, "duplicate_flag", "duplicate flag: --newline",
         "scratchpads append"},
        {{"scratchpads", "append", "5", "--tag", "a"}, "unknown_flag", "unknown flag: --tag", "scratchpads append"},
        {{"scratchpads", "append", "5", "--expected-revision", "0"}, "invalid_expected_revision",
         "invalid --expected-revision: 0", "scratchpads append"},
        {{"scratchpads", "append", "5", "--expected-revision", "-1"}, "invalid_expected_revision",
         "invalid --expected-revision: -1", "scratchpads append"},
        {{"scratchpads", "append", "5", "--expected-revision", "+1"}, "invalid_expected_revision",
         "invalid --expected-revision: +1", "scratchpads append"},
        {{"scratchpads", "append", "5", "--expected-revision", "1", "--expected-revision", "2"}, "duplicate_flag",
         "duplicate flag: --expected-revision", "scratchpads append"},
    });
}

// rename requires, in reported order, <id>, --project-id, --name and --expected-revision; each
// case adds one more, so the next one is named. --content is not an option of rename. archive and
// unarchive take one id, reject a second, and need --project-id.
TEST(ParserScratchpadsTest, RejectsRenameArchiveDelete) {
    // --confirm and --force are two spellings of one flag: giving both, in either order, or one
    // twice, is a duplicate named by the second word. The confirmation is demanded first, before
    // <id>, --project-id and --expected-revision, so a bare delete names --confirm. With it
    // present, the others follow in that order, and a non-numeric id is reported as
    // invalid_scratchpad_id.
    expect_rejects({
        {{"scratchpads", "rename"}, "missing_argument", "missing required argument: <id>", "scratchpads rename"},
        {{"scratchpads", "rename", "5"}, "missing_argument", "missing required argument: --project-id",
         "scratchpads rename"},
        {{"scratchpads", "rename", "5", "--project-id", "3"}, "missing_argument", "missing required argument: --name",
         "scratchpads rename"},
        {{"scratchpads", "rename", "5", "--project-id", "3", "--name", "n"}, "missing_argument",
         "missing required argument: --expected-revision", "scratchpads rename"},
        {{"scratchpads", "rename", "5", "--content", "x"}, "unknown_flag", "unknown flag: --content",
         "scratchpads rename"},

        {{"scratchpads", "archive", "5", "6", "--project-id", "3"}, "unexpected_argument", "unexpected argument: 6",
         "scratchpads archive"},
        {{"scratchpads", "archive", "--project-id", "3"}, "missing_argument", "missing required argument: <id>",
         "scratchpads archive"},
        {{"scratchpads", "unarchive", "5"}, "missing_argument", "missing required argument: --project-id",
         "scratchpads unarchive"},
        {{"scratchpads", "unarchive"}, "missing_argument", "missing required argument: <id>", "scratchpads unarchive"},

        {{"scratchpads", "delete", "5", "--project-id", "3", "--expected-revision", "2"}, "missing_argument",
         "missing required argument: --confirm", "scratchpads delete"},
        {{"scratchpads", "delete", "5", "--confirm", "--force"}, "duplicate_flag", "duplicate flag: --confirm",
         "scratchpads delete"},
        {{"scratchpads", "delete", "5", "--force", "--confirm"}, "duplicate_flag", "duplicate flag: --force",
         "scratchpads delete"},
        {{"scratchpads", "delete", "5", "--force", "--force"}, "duplicate_flag", "duplicate flag: --force",
         "scratchpads delete"},
        {{"scratchpads", "delete"}, "missing_argument", "missing required argument: --confirm",
         "scratchpads delete"},
        {{"scratchpads", "delete", "--confirm"}, "missing_argument", "missing required argument: <id>",
         "scratchpads delete"},
        {{"scratchpads", "delete", "5", "--confirm"}, "missing_argument", "missing required argument: --project-id",
         "scratchpads delete"},
        {{"scratchpads", "delete", "5", "--confirm", "--project-id", "3"}, "missing_argument",
         "missing required argument: --expected-revision", "scratchpads delete"},
        {{"scratchpads", "delete", "x", "--confirm"}, "invalid_scratchpad_id", "invalid scratchpad id: x",
         "scratchpads delete"},
    });
}

}  // namespace
}  // namespace tyvo
