// vimble-sound-info: what it prints for a good file, a file that does not sound, and bad usage.
#include "audio/changing_file.h"
#include "audio/command.h"
#include "audio/sound_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Four 16-bit samples over two channels make two frames, and the expected values show division by
// 32767: 16384 gives 0.500015259, -32768 gives -1.00003052, and 32767 gives 1.
TEST(SoundInfo, DescribesAReadableFile)
{
    fixture::TempDir dir;
    const std::string path = (dir.path / "stereo.wav").string();
    fixture::write_file(path, fixture::wave(1, 2, 48000, 16, fixture::integer_samples({16384, -32768, 0, 32767}, 2, true)));

    // Five frames are asked for but the file has two, so the request is capped rather than
    // refused, and the exit status stays 0.
    const command::Result text = command::run({command::sound_info(), path, "--samples", "5"});
    EXPECT_EQ(text.status, 0);
    for (const char* line : {"container: RIFF/WAVE\n", "encoding: format tag 0x0001 (PCM)\n", "channels: 2\n",
                             "sample rate: 48000\n", "sample type: Short (16 bits)\n", "frames: 2\n", "status: Ready\n",
                             "amplitude values: 1\n", "peak values: 1\n", "noisiness values: 0\n",
                             "samples:\n0: 0.500015259 -1.00003052\n1: 0 1\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "in\n" << text.output;
    // Only the frames the sound has are listed.
    EXPECT_EQ(text.output.find("\n2:"), std::string::npos);

    // Strings go through the project's JSON writer, which escapes "/" too.
    const command::Result json = command::run({command::sound_info(), path, "--json", "--samples", "1"});
    // The JSON output uses its own keys: "samplerate" instead of "sample rate", and a bare "Short"
    // as the sample type.
    EXPECT_EQ(json.status, 0);
    // In the C++ literal, "\\/" matches the two characters \/ in the output. Each frame is an
    // inner array, and one requested sample gives a single row.
    for (const char* member : {"\"container\": \"RIFF\\/WAVE\"", "\"channels\": 2", "\"samplerate\": 48000",
                               "\"sample_type\": \"Short\"", "\"frames\": 2", "\"status\": \"Ready\"",
                               "\"samples\": [\n    [0.500015259, -1.00003052]\n  ]"})
        EXPECT_NE(json.output.find(member), std::string::npos) << member << " in\n" << json.output;
}

// Every case must exit with status 1 and still print lines that say why the file gives no sound.
TEST(SoundInfo, SaysWhyAFileDoesNotSound)
{
    fixture::TempDir dir;
    const std::string ulaw = (dir.path / "ulaw.aifc").string();
    // An AIFC whose header names ulaw compression: the container is recognised, but its data
    // cannot be decoded, so the tool reports zero frames and InvalidFile.
    fixture::write_file(ulaw, fixture::aifc("ulaw", 1, 8000, 16, std::vector<char>(100, 3)));
    // Pairs a path with lines that must all appear in that run's output.
    const struct {
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {ulaw, {"container: FORM/AIFC\n", "encoding: compression ulaw, not decodable\n", "frames: 0\n", "status: InvalidFile\n"}},
        {(dir.path / "missing.wav").string(), {"container: none\n", "status: FileNotFound\n"}},
        {(dir.path / "none" / "missing.wav").string(), {"status: PathNotFound\n"}},
    };
    // A missing file in an existing folder reports FileNotFound, while a file under a folder that
    // does not exist reports PathNotFound.
    for (const auto& c : cases) {
        const command::Result result = command::run({command::sound_info(), c.path});
        EXPECT_EQ(result.status, 1) << c.path;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.output.find(line), std::string::npos) << line << "in\n" << result.output;
    }
}

// Another program keeps changing a large file while the tool reads it: the tool always ends
// normally (no signal) and names the load's status; some of the loads fail.
TEST(SoundInfo, EndsNormallyWhenTheFileChangesWhileItLoads)
{
    fixture::TempDir dir;
    const fixture::ChangingFile file(dir.path / "long.wav", 1 << 18);
    // The first write gives the timing runs below a complete, unchanged file.
    file.write();
    // The changes start within the first third of a run (the median of three): the tool reads
    // the file before it analyses it.
    std::vector<long long> runs_micros;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // The timing runs must succeed, so the measured durations are those of full loads.
        ASSERT_EQ(command::run({command::sound_info(), file.path.string()}).status, 0);
        runs_micros.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    }
    // After sorting, runs_micros[1] is the median of the three runs. For example, runs of 8000,
    // 9000 and 12000 µs make delays range from 0 to 3000 µs.
    std::sort(runs_micros.begin(), runs_micros.end());
    // A fixed seed repeats the same sequence of draws, although the bound on the delay comes from
    // measured times.
    std::mt19937 random(13);
    std::uniform_int_distribution<long long> delay(0, runs_micros[1] / 3);

    std::map<std::string, int> statuses;
    // There are at least 10 runs. After that, runs continue up to 40 while fewer than two loads
    // have failed. operator[] inserts a zero count the first time "LoadFailed" is read.
    for (int runs = 0; runs < 10 || (runs < 40 && statuses["LoadFailed"] < 2); ++runs) {
        // runs % 5 cycles through five changes, so each change is tried twice within the first ten
        // runs.
        const fixture::Change change = fixture::ALL_CHANGES[runs % 5];
        SCOPED_TRACE(fixture::change_name(change));
        // Rewriting before each run means every change starts from the same complete file.
        file.write();
        command::Result result;
        {
            // The churn object lives only inside this block, so its lifetime spans exactly one run
            // of the tool.
            const fixture::Churn churn(file, change, std::chrono::microseconds(delay(random)));
            result = command::run({command::sound_info(), file.path.string()});
        }
        // Only exit statuses 0 and 1 pass, so a run that ends any other way fails the test.
        ASSERT_TRUE(result.status == 0 || result.status == 1) << "exit " << result.status << "\n" << result.output;
        const std::size_t at = result.output.find("\nstatus: ");
        ASSERT_NE(at, std::string::npos) << result.output;
        // The status text starts 9 characters after the match: one newline plus "status: ". It
        // runs to the next newline, so "\nstatus: Ready\n" yields "Ready".
        const std::string status = result.output.substr(at + 9, result.output.find('\n', at + 1) - at - 9);
        ++statuses[status];
        EXPECT_TRUE(status == "Ready" || status == "FileNotFound" || status == "InvalidFile" || status == "LoadFailed")
            << status;
        // Exit status 0 must go with Ready, and only with Ready.
        EXPECT_EQ(result.status == 0, status == "Ready") << status;
    }
    // At least one of the runs must have hit a changing file badly enough for its load to fail.
    EXPECT_GT(statuses["LoadFailed"], 0);
}

TEST(SoundInfo, RejectsBadUsage)
{
    // The five argument lists are: no arguments, --samples without a value, a value that is not a
    // number, an unknown option, and two files.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"a.wav", "--samples"}, {"a.wav", "--samples", "x"},
                                          {"a.wav", "--frobnicate"}, {"a.wav", "b.wav"}}) {
        args.insert(args.begin(), command::sound_info());
        // Every bad usage must exit with status 2. args.size() helps tell apart which case failed.
        EXPECT_EQ(command::run(args).status, 2) << args.size();
    }
}

} // namespace
