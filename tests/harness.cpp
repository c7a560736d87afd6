#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string TOOL, TOOL_CLOCK;
std::vector<std::string> LAUNCHER;
bool WINDOWS = false;
TEST_DAY DAY;

std::string CURRENT()
{
    return "Current:  " + std::to_string(DAY.CURR);
}
std::string PREVIOUS(int DAYS)
{
    return "Previous: " + std::to_string(DAY.CURR + DAYS);
}

static std::map<std::string, std::vector<std::string>> LEFT_OUT;
void NOTE_LEFT_OUT(const std::string &WHY, const std::string &WHAT)
{
    LEFT_OUT[WHY].push_back(WHAT);
}
void PRINT_LEFT_OUT()
{
    for (const auto &[WHY, WHATS] : LEFT_OUT) {
        printf("left out on this platform, %zu case(s): %s\n", WHATS.size(), WHY.c_str());
        for (const std::string &W : WHATS)
            printf("    %s\n", W.c_str());
    }
}

int64_t UTC_TIME(const char *WHEN)
{
    // Years of any length: std::get_time's %Y takes four digits at most.
    struct tm T = {};
    if (sscanf(WHEN, "%d-%d-%d %d:%d:%d", &T.tm_year, &T.tm_mon, &T.tm_mday, &T.tm_hour, &T.tm_min, &T.tm_sec) != 6)
        abort();
    T.tm_year -= 1900;
    T.tm_mon -= 1;
    return (int64_t)timegm(&T);
}

std::string DOS(const std::vector<std::string> &LINES)
{
    std::string S;
    for (const std::string &L : LINES)
        S += L + "\r\n";
    return S;
}

std::string STAMP(int32_t V)
{
    const uint32_t U = (uint32_t)V;
    return {(char)U, (char)(U >> 8), (char)(U >> 16), (char)(U >> 24)};
}

std::string JOB(const std::string &NAME, const std::string &DATA, const std::string &FN_DATA, const std::string &FN_TMP,
                const std::string &FN_ROL, const std::string &FN_LOG)
{
    return DOS({NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG});
}

std::string READ_ALL(const std::string &PATH)
{
    std::ifstream F(PATH, std::ios::binary);
    std::ostringstream S;
    if (!F)
        return "<unreadable>";
    S << F.rdbuf();
    return S.str();
}

bool WRITE_FILE(const std::string &PATH, const std::string &BYTES)
{
    std::ofstream F(PATH, std::ios::binary);
    F << BYTES;
    F.close();
    return !F.fail();
}

static std::string SHOW(const std::string &S)
{
    std::string R;
    for (unsigned char C : S) {
        char B[8];
        snprintf(B, sizeof B, C == '\r' ? "\\r" : C == '\n' ? "\\n" : C < 32 || C > 126 ? "\\x%02x" : "%c", C);
        R += B;
    }
    return R.size() > 400 ? R.substr(0, 200) + "..." + R.substr(R.size() - 200) : R;
}

static const std::string &TEMP_ROOT()
{
    static std::string ROOT;
    if (ROOT.empty()) {
        std::error_code E;
        ROOT = (fs::temp_directory_path(E) / "rollover-e2e-XXXXXX").string();
        if (E || !mkdtemp(ROOT.data()))
            abort();
    }
    return ROOT;
}

std::string FRESH_FOLDER()
{
    std::string DIR = TEMP_ROOT() + "/caseXXXXXX";
    if (!mkdtemp(DIR.data()))
        abort();
    return DIR;
}

// Wine's drive C: is the prefix's drive_c. A link there to the tests'
// temporary folder gives each case's folder a name on drive C: besides its
// own on Z:; it is made when a case first asks for one. DIR on drive C:, or
// "" when there is no link.
static fs::path C_LINK;
static std::string ON_DRIVE_C(const std::string &DIR)
{
    const fs::path ROOT = TEMP_ROOT();
    const char *PREFIX = getenv("WINEPREFIX");
    std::error_code E;
    if (C_LINK.empty() && PREFIX && *PREFIX) {
        fs::create_directory_symlink(ROOT, fs::path(PREFIX) / "drive_c" / ROOT.filename(), E);
        if (!E)
            C_LINK = fs::path(PREFIX) / "drive_c" / ROOT.filename();
    }
    return C_LINK.empty() ? "" : "C:/" + ROOT.filename().string() + DIR.substr(ROOT.native().size());
}

void TIDY_TEMP_ROOT()
{
    std::error_code E;
    if (!C_LINK.empty())
        fs::remove(C_LINK, E);
    fs::remove(TEMP_ROOT(), E); // fails, as it should, when a case kept its files
}

static std::string SUBST(std::string S, const std::string &DIR)
{
    std::string Z = "Z:" + DIR, C = S.find("@CDIR@") != std::string::npos ? ON_DRIVE_C(DIR) : "";
    std::replace(Z.begin(), Z.end(), '/', '\\');
    std::replace(C.begin(), C.end(), '/', '\\');
    for (const auto &[NAME, VALUE] : {std::pair<std::string, std::string>{"@DIR@", DIR}, {"@ZDIR@", Z}, {"@CDIR@", C}})
        for (size_t P; (P = S.find(NAME)) != std::string::npos;)
            S.replace(P, NAME.size(), VALUE);
    return S;
}

// One run of WORDS in DIR, its console in *SAID; its status, -1 when it
// didn't exit.
static int RUN_ONCE(std::vector<std::string> WORDS, const std::string &DIR, int64_t CLOCK, const std::string &ZONE_FOR_IT,
                    std::string *SAID)
{
    std::vector<char *> ARGV;
    for (std::string &W : WORDS)
        ARGV.push_back(W.data());
    ARGV.push_back(nullptr);
    const std::string CONSOLE = TEMP_ROOT() + "/console";
    posix_spawn_file_actions_t TODO;
    posix_spawn_file_actions_init(&TODO);
    posix_spawn_file_actions_addopen(&TODO, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&TODO, 1, CONSOLE.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&TODO, 1, 2);
    posix_spawn_file_actions_addchdir_np(&TODO, DIR.c_str());
    // The run's environment is this one, with the clock and its zone set for it.
    const char *OWN_ZONE = getenv("TZ");
    const std::string ZONE = OWN_ZONE ? OWN_ZONE : "";
    if (CLOCK != NO_CLOCK &&
        (setenv("ROLLOVER_TEST_CLOCK", std::to_string(CLOCK).c_str(), 1) != 0 || setenv("TZ", ZONE_FOR_IT.c_str(), 1) != 0))
        abort();
    pid_t PID;
    const int FAILED = posix_spawnp(&PID, ARGV[0], &TODO, nullptr, ARGV.data(), environ);
    posix_spawn_file_actions_destroy(&TODO);
    if (CLOCK != NO_CLOCK && (unsetenv("ROLLOVER_TEST_CLOCK") != 0 || (OWN_ZONE ? setenv("TZ", ZONE.c_str(), 1) : unsetenv("TZ")) != 0))
        abort();
    if (FAILED) {
        *SAID = "can't start " + WORDS[0] + ": " + strerror(FAILED);
        return -1;
    }
    int WS = 0;
    if (waitpid(PID, &WS, 0) != PID)
        abort();
    *SAID = READ_ALL(CONSOLE);
    // Removed, not truncated by the next run: what wine leaves running still holds it.
    std::error_code E;
    fs::remove(CONSOLE, E);
    return WIFEXITED(WS) ? WEXITSTATUS(WS) : -1;
}

// What wine says when it could not start a program at all (its start.exe,
// which its loader falls back on, failing in turn): now and then, on a busy
// machine, for a program it starts at every other try.
static bool WINE_DIDNT_START(const std::string &SAID)
{
    return WINDOWS && SAID.rfind("Application could not be started, or no application associated with the specified file.\n", 0) == 0;
}

int RUN_TOOL(const std::string &BINARY, const std::string &DIR, int64_t CLOCK, const std::vector<std::string> &ARGS, std::string *SAID,
             const CHILD &HOW)
{
    std::vector<std::string> WORDS;
    if (HOW.STACK || HOW.FILE_SIZE) // set by a shell that then becomes the run
        WORDS = {"/bin/sh", "-c",
                 (HOW.STACK ? "ulimit -s " + std::to_string(HOW.STACK / 1024) + " && " : std::string()) +
                     (HOW.FILE_SIZE ? "ulimit -f " + std::to_string(HOW.FILE_SIZE / 512) + " && " : std::string()) + "exec \"$@\"",
                 "sh"};
    WORDS.insert(WORDS.end(), LAUNCHER.begin(), LAUNCHER.end());
    WORDS.push_back(BINARY);
    WORDS.insert(WORDS.end(), ARGS.begin(), ARGS.end());
    // The program never ran when wine couldn't start it, so it is started
    // again, twice at most, and the log tells it.
    int STATUS = RUN_ONCE(WORDS, DIR, CLOCK, HOW.ZONE, SAID);
    for (int TRIES = 1; TRIES < 3 && WINE_DIDNT_START(*SAID); TRIES++) {
        fprintf(stderr, "wine couldn't start %s in %s (%s); started again\n", BINARY.c_str(), DIR.c_str(), SHOW(*SAID).c_str());
        STATUS = RUN_ONCE(WORDS, DIR, CLOCK, HOW.ZONE, SAID);
    }
    return STATUS;
}

void RUN_CASE(const CASE &C)
{
    SCOPED_TRACE(C.WHAT);
    FILES BEFORE = C.BEFORE;
    if (!C.JOB.empty() && !BEFORE.emplace("job.txt", C.JOB).second)
        return (void)(ADD_FAILURE() << "job.txt both in BEFORE and in JOB");
    if (C.CLOCK != NO_CLOCK && TOOL_CLOCK.empty())
        return NOTE_LEFT_OUT("needs a fixed date, which only the test-clock build gives", C.WHAT);
    if (WINDOWS && !C.LINUX_ONLY.empty())
        return NOTE_LEFT_OUT(C.LINUX_ONLY, C.WHAT);
    if (!WINDOWS && C.WINDOWS_ONLY)
        return NOTE_LEFT_OUT("a case of Windows' own", C.WHAT);
    if (!LAUNCHER.empty() && (C.HOW.STACK || C.HOW.FILE_SIZE))
        return NOTE_LEFT_OUT("limits of the process, which an emulator's own needs would meet first", C.WHAT);
    if (BEFORE.count("job.txt") && BEFORE.at("job.txt").find("@CDIR@") != std::string::npos && ON_DRIVE_C(TEMP_ROOT()).empty())
        return NOTE_LEFT_OUT("needs a name on wine's drive C:, a link in $WINEPREFIX/drive_c that can't be made", C.WHAT);

    const std::string DIR = FRESH_FOLDER();
    bool PASSED = true;
    auto PROBLEM = [&](const std::string &WHAT) {
        ADD_FAILURE() << WHAT;
        PASSED = false;
    };
    FILES EXPECTED, AFTER;
    std::error_code E;
    for (const auto &[NAME, BYTES] : BEFORE) {
        const std::string PATH = DIR + "/" + SUBST(NAME, DIR);
        if (NAME.back() == '/' ? !fs::create_directory(PATH, E) : !WRITE_FILE(PATH, SUBST(BYTES, DIR)))
            return PROBLEM("can't lay out " + PATH);
        EXPECTED[SUBST(NAME, DIR)] = SUBST(BYTES, DIR);
    }
    for (const auto &[NAME, TARGET] : C.LINKS) {
        if (!E)
            fs::create_symlink(SUBST(TARGET, DIR), DIR + "/" + NAME, E);
        EXPECTED[NAME] = "<link to " + SUBST(TARGET, DIR) + ">";
    }
    for (const auto &[NAME, OTHER] : C.HARDLINKS) {
        if (!E)
            fs::create_hard_link(DIR + "/" + OTHER, DIR + "/" + NAME, E);
        EXPECTED[NAME] = EXPECTED[OTHER];
    }
    for (const auto &[NAME, MODE] : C.MODES)
        if (!E)
            fs::permissions(DIR + "/" + NAME, fs::perms(MODE), E);
    if (E)
        return PROBLEM("can't lay out the links and modes in " + DIR + ": " + E.message());

    std::vector<std::string> ARGS;
    for (const std::string &A : C.ARGS)
        ARGS.push_back(SUBST(A, DIR));
    std::string SAID;
    const int STATUS = RUN_TOOL(C.CLOCK == NO_CLOCK ? TOOL : TOOL_CLOCK, DIR, C.CLOCK, ARGS, &SAID, C.HOW);
    if (STATUS != C.STATUS)
        PROBLEM(STATUS < 0 ? "the run did not exit" : "exit status " + std::to_string(STATUS) + ", expected " + std::to_string(C.STATUS));
    if (!SAID.empty())
        PROBLEM("the run wrote to the console: " + SHOW(SAID));

    for (const auto &[NAME, BYTES] : C.AFTER)
        EXPECTED[SUBST(NAME, DIR)] = AFTER[SUBST(NAME, DIR)] = SUBST(BYTES, DIR);
    // What is there now; modes are opened up on the way, so that every file
    // can be read and removed.
    FILES FOUND;
    fs::permissions(DIR, fs::perms(0755), E);
    for (fs::recursive_directory_iterator I(DIR, E), END; !E && I != END; I.increment(E)) {
        const std::string NAME = I->path().native().substr(DIR.size() + 1);
        if (I->is_symlink()) {
            FOUND[NAME] = "<link to " + fs::read_symlink(I->path(), E).string() + ">";
            continue;
        }
        fs::permissions(I->path(), fs::perms(I->is_directory() ? 0755 : 0644), E);
        if (I->is_directory())
            FOUND[NAME + "/"] = "";
        else
            FOUND[NAME] = READ_ALL(I->path());
    }
    if (E)
        PROBLEM("can't read what is in " + DIR + ": " + E.message());
    for (const auto &[NAME, BYTES] : EXPECTED) {
        auto I = FOUND.find(NAME);
        if (I == FOUND.end())
            PROBLEM(NAME + ": missing, expected " + SHOW(BYTES));
        else if (I->second != BYTES)
            PROBLEM(NAME + (AFTER.count(NAME) ? "" : " (should be unchanged)") + ":\n  found    " + SHOW(I->second) + "\n  expected " +
                    SHOW(BYTES));
    }
    for (const auto &[NAME, BYTES] : FOUND)
        if (!EXPECTED.count(NAME))
            PROBLEM(NAME + ": not expected, holds " + SHOW(BYTES));
    if (PASSED && fs::remove_all(DIR, E) == (uintmax_t)-1)
        PROBLEM("can't remove " + DIR + ": " + E.message());
    else if (!PASSED)
        ADD_FAILURE() << "files kept in " << DIR;
}

void RUN_ALL(const std::vector<CASE> &CASES)
{
    for (const CASE &C : CASES)
        RUN_CASE(C);
}
