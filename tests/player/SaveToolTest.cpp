// The wispmarsh-save program, run as support people run it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "player/nrbf/PlayerDataFormat.h"

namespace {

using namespace Wispmarsh;

// Runs the save tool as a separate process and checks its exit status, its printed text and the
// files it leaves. Tool passes a command line to the shell and collects the result, while the
// fixture gives each test a fresh folder for input and output. What the tool writes is decoded
// with PlayerDataFormat in the test itself, so a mistake shared by the tool's write and dump
// commands would still show.
struct ToolRun {
    int status;
    std::string out;
};

// The shell splits args at spaces, so paths passed in must hold no spaces or shell characters.
// Standard error is merged into the output, which lets tests search error messages in out.
ToolRun Tool(const std::string& args) {
    const std::string command = std::string(WISPMARSH_SAVE_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Called only after the output was read to its end, so the tool can't block on a full pipe;
    // pclose then waits for the exit status.
    const int status = pclose(pipe);
    // An ending that was not a normal exit becomes -1, which matches none of the statuses the
    // tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class SaveTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "wispmarsh-savetool-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

TEST_F(SaveTool, WritesAndDumpsARecordFile) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool reads it.
    std::ofstream(Path("in.json"))
        << R"({"Id": 16, "Name": "Anna", "Xp": 1200, "Accessories": ["Checked", "New"],
                                          "SelectedSpider": "King", "LastLoginDate": "2026-12-22T21:00:00Z"})";
    ASSERT_EQ(Tool("write " + Path("in.json") + " " + Path("player.gd")).status, 0);

    std::ifstream in(Path("player.gd"), std::ios::binary);
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), {}};
    const auto record = PlayerDataFormat::Decode(PlayerDataFormat::Unshift(stored));
    EXPECT_EQ(record.Id, 16);
    EXPECT_EQ(record.Name, "Anna");
    EXPECT_EQ(record.Accessories.size(), 2u);

    const ToolRun dump = Tool("dump " + Path("player.gd"));
    ASSERT_EQ(dump.status, 0) << dump.out;
    const auto json = nlohmann::json::parse(dump.out);
    EXPECT_EQ(json["Xp"], 1200);
    EXPECT_EQ(json["SelectedSpider"], "King");
    // The input had no fraction of a second; the dump writes seven digits of it.
    EXPECT_EQ(json["LastLoginDate"], "2026-12-22T21:00:00.0000000Z");
}

TEST_F(SaveTool, RefusesBadInputWithoutTouchingTheTarget) {
    // "Spider" is no field of the record (the field is "SelectedSpider"), and the message must
    // name the offending key.
    std::ofstream(Path("bad.json")) << R"({"Xp": 1, "Spider": "King"})";
    std::ofstream(Path("player.gd")) << "old";
    const ToolRun write = Tool("write " + Path("bad.json") + " " + Path("player.gd"));
    EXPECT_EQ(write.status, 1);
    EXPECT_NE(write.out.find("Spider"), std::string::npos) << write.out;
    std::ifstream in(Path("player.gd"));
    // The old content survives only if the input is checked before the target is opened for
    // writing.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    const ToolRun dump = Tool("dump " + Path("player.gd"));
    EXPECT_EQ(dump.status, 1);
    EXPECT_NE(dump.out.find("not a player record"), std::string::npos) << dump.out;
    // Status 2 marks a wrong command line, here a missing path; status 1 marks work that failed,
    // such as a file that isn't there.
    EXPECT_EQ(Tool("dump").status, 2);
    EXPECT_EQ(Tool("dump " + Path("missing.gd")).status, 1);
}

}  // namespace
