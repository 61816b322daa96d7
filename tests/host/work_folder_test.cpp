// The work folder's commit and what a run plans for it: files placed over earlier ones, earlier
// results removed, a capture never overwritten, a user's files never touched, and a journal that
// names a path outside the output folder refused by the recovery.
#include "tools/host/work_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/scratch.h"
#include "tools/host/outputs.h"

namespace {

using namespace host;

// The tests commit a run's files into an output folder and compare the whole folder with what
// should be left. A test writes the earlier files straight into out_, opens a WorkFolder on it,
// and writes the new ones to the paths that RunOutputs::Part gives. Plan then fills a CommitPlan,
// and Commit carries it out. The journal test goes without a commit: it lays down a journal by
// hand and lets Open meet it. Each test has its own scratch folder, so no files pass from one to
// another.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output folder lies one level down, so that a path leading out of it by ".." still
        // ends in the scratch folder, where a test can watch it.
        top_ = scratch_.Dir();
        out_ = top_ / "out";
        std::filesystem::create_directories(out_);
    }

    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes can be read
        // back by the next one. Binary mode keeps "\n" as one byte on Windows too.
        std::ofstream(file, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as the empty string, so absence has to be checked with
    // exists.
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every file below dir, by its path from dir, with its bytes.
    static std::map<std::string, std::string> Tree(const std::filesystem::path& dir) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            // Folders themselves are not listed: an empty one left behind does not show in the
            // map, and the tests ask for it by name.
            if (entry.is_regular_file()) {
                // The generic form has forward slashes on Windows too, so one expected map serves
                // every platform.
                files[entry.path().lexically_relative(dir).generic_u8string()] = Read(entry.path());
            }
        }
        return files;
    }

    fake::ScratchFolder scratch_;
    std::filesystem::path top_, out_;
};

TEST_F(WorkFolderTest, ACommitPlacesRemovesAndPrunesAndLeavesNoWorkFolder) {
    Write(out_ / "host.log", "earlier log\n");
    Write(out_ / "window-5.png", "earlier shot\n");
    Write(out_ / "notes.txt", "a user's\n");
    Write(out_ / "compared" / "summary.txt", "earlier run B\n");
    WorkFolder work(out_);
    std::string error;
    // Starts as true, so that the check below shows that Open itself clears it.
    bool busy = true;
    ASSERT_TRUE(work.Open(error, busy)) << error;
    EXPECT_FALSE(busy);
    RunOutputs outputs(work, "");
    Write(outputs.Part("host.log"), "new log\n");
    Write(outputs.Part("summary.txt"), "new summary\n");
    CommitPlan plan;
    // This run made no window-5.png, so the earlier one is to go, as is the earlier run B under
    // compared; notes.txt is no result of a run and stays.
    outputs.Plan(plan, EarlierRunB::kRemoved);
    ASSERT_TRUE(work.Commit(plan, error)) << error;
    const std::map<std::string, std::string> expected = {
        {"host.log", "new log\n"}, {"summary.txt", "new summary\n"}, {"notes.txt", "a user's\n"}};
    EXPECT_EQ(Tree(out_), expected);
    EXPECT_FALSE(std::filesystem::exists(out_ / kWorkFolderName));
    // Tree would not show the folder once its only file is gone, so its pruning is checked apart.
    EXPECT_FALSE(std::filesystem::exists(out_ / "compared"));
}

TEST_F(WorkFolderTest, APlanKeepsCapturesAndTheirNamesAndAnEarlierRunBWhenAsked) {
    Write(out_ / "component" / "settings.json", "earlier settings\n");
    Write(out_ / "component" / "captures" / "orrindale-capture-1.csv", "earlier capture\n");
    Write(out_ / "component" / "captures" / "orrindale-capture-1-2.csv", "earlier capture 2\n");
    Write(out_ / "compared" / "summary.txt", "earlier run B\n");
    WorkFolder work(out_);
    std::string error;
    bool busy = false;
    ASSERT_TRUE(work.Open(error, busy)) << error;
    RunOutputs outputs(work, "");
    Write(outputs.Part("component/settings.json"), "new settings\n");
    // The name is taken, and so is the one with -2, so the new capture must land as
    // orrindale-capture-1-3.csv. The settings, by contrast, replace the earlier ones under the
    // same name.
    Write(outputs.Part("component/captures/orrindale-capture-1.csv"), "new capture\n");
    CommitPlan plan;
    outputs.Plan(plan, EarlierRunB::kKept);
    ASSERT_TRUE(work.Commit(plan, error)) << error;
    const std::map<std::string, std::string> expected = {
        {"component/settings.json", "new settings\n"},
        {"component/captures/orrindale-capture-1.csv", "earlier capture\n"},
        {"component/captures/orrindale-capture-1-2.csv", "earlier capture 2\n"},
        {"component/captures/orrindale-capture-1-3.csv", "new capture\n"},
        {"compared/summary.txt", "earlier run B\n"}};
    EXPECT_EQ(Tree(out_), expected);
}

TEST_F(WorkFolderTest, APlanThatDoesNotFitChangesNothing) {
    struct Case {
        const char* name;
        const char* blocker;  // made in the output folder
        bool folder;
        const char* said;
    };
    const Case cases[] = {
        {"a folder where a file goes", "spikes.csv", true, "spikes.csv: something other than a file is there"},
        {"a file where a folder goes", "component", false,
         "component: something other than a folder is there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same output folder, so the blocker of the first must be gone before
        // the second; Write makes the folder again.
        std::filesystem::remove_all(out_);
        Write(out_ / "host.log", "earlier log\n");
        if (c.folder) {
            // The inner folder keeps the blocker from being empty, so a plain remove could not
            // clear it out of the way.
            std::filesystem::create_directories(out_ / c.blocker / "full");
        } else {
            Write(out_ / c.blocker, "a user's file\n");
        }
        // Taken before Open, since the work folder is made inside the output folder and its files
        // would be counted.
        const std::map<std::string, std::string> before = Tree(out_);
        WorkFolder work(out_);
        std::string error;
        bool busy = false;
        ASSERT_TRUE(work.Open(error, busy)) << error;
        RunOutputs outputs(work, "");
        // This file fits in both cases. Had the commit placed it before finding the blocker, the
        // comparison with the tree from before would show the new log.
        Write(outputs.Part("host.log"), "new log\n");
        Write(outputs.Part("spikes.csv"), "new spikes\n");
        Write(outputs.Part("component/settings.json"), "new settings\n");
        CommitPlan plan;
        outputs.Plan(plan, EarlierRunB::kRemoved);
        EXPECT_FALSE(work.Commit(plan, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        work.Abandon();
        EXPECT_EQ(Tree(out_), before);
        EXPECT_FALSE(std::filesystem::exists(out_ / kWorkFolderName));
    }
}

// A journal is written only by the simulator, whole; one that names a path leading out of the
// output folder (a folder moved in from elsewhere, a hand-made file) is no journal of a commit,
// and the recovery moves nothing by it.
TEST_F(WorkFolderTest, AJournalNamingAPathOutsideTheFolderIsRefused) {
    const std::filesystem::path victim = top_ / "victim.txt";
    // The path leads out in either field of a place line, in a remove line, by way of a folder
    // inside (compared/.. is the output folder, the next .. its parent), and as an absolute path.
    const char* const kJournals[] = {
        "place\tsummary.txt\t../victim.txt\n",
        "remove\t../victim.txt\n",
        "place\t../victim.txt\tsummary.txt\n",
        "remove\tcompared/../../victim.txt\n",
        "remove\t/etc/hostname\n",
    };
    for (const char* line : kJournals) {
        SCOPED_TRACE(line);
        Write(victim, "not the simulator's\n");
        // The line stands between the heading and the end line, so that the journal is not refused
        // merely for being cut short.
        Write(out_ / kWorkFolderName / "journal",
              std::string("orrindale-host commit journal 1\n") + line + "end\n");
        // Gives a recovery that did follow the journal something to move; its text differs from
        // the victim's, so a swap would show in the read below.
        Write(out_ / kWorkFolderName / "old" / "victim.txt", "set aside\n");
        WorkFolder work(out_);
        std::string error;
        bool busy = false;
        // No commit is asked for here: Open alone meets the journal left in the work folder and
        // must fail on it.
        EXPECT_FALSE(work.Open(error, busy));
        EXPECT_NE(error.find("is no journal of a commit"), std::string::npos) << error;
        EXPECT_EQ(Read(victim), "not the simulator's\n");
        EXPECT_TRUE(std::filesystem::exists(out_ / kWorkFolderName / "journal"));
        // The refusal leaves the work folder in place, so it is cleared before the next journal is
        // laid down.
        std::filesystem::remove_all(out_ / kWorkFolderName);
    }
}

TEST_F(WorkFolderTest, AJournalsPathsAreWrittenSoThatAnyNameReadsBack) {
    // A name with the journal's own separators in it, as a file of a user's could have.
#ifdef _WIN32
    const std::string odd = "window-1 %0A%.png";  // no line breaks in a Windows name
#else
    // The tab and the line break are what part a journal's fields and lines. The "%0A" is plain
    // text in the name and must not come back as a line break.
    const std::string odd = "window-1\t%0A\n.png";
#endif
    Write(out_ / odd, "earlier shot\n");
    WorkFolder work(out_);
    std::string error;
    bool busy = false;
    ASSERT_TRUE(work.Open(error, busy)) << error;
    RunOutputs outputs(work, "");
    Write(outputs.Part("host.log"), "new log\n");
    CommitPlan plan;
    outputs.Plan(plan, EarlierRunB::kRemoved);
    // The plan holds the name as it is on disk; any escaping belongs to the journal alone.
    ASSERT_EQ(plan.removals, std::vector<std::string>{odd});
    ASSERT_TRUE(work.Commit(plan, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(out_ / odd));
}

}  // namespace
