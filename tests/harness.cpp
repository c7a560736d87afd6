#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string TOOL;
std::string TOOL_CLOCK;
std::vector<std::string> LAUNCHER;
std::vector<std::string> TRACING;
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
    for (const auto &L : LEFT_OUT) {
        printf("left out on this platform, %zu case(s): %s\n", L.second.size(), L.first.c_str());
        for (const std::string &W : L.second)
            printf("    %s\n", W.c_str());
    }
}

int64_t AT(const char *WHEN)
{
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
    uint32_t U = (uint32_t)V;
    std::string S;
    for (int I = 0; I < 4; I++)
        S += (char)(unsigned char)(U >> (8 * I));
    return S;
}

std::string JOB(const std::string &NAME, const std::string &DATA, const std::string &FN_DATA,
                const std::string &FN_TMP, const std::string &FN_ROL, const std::string &FN_LOG)
{
    return DOS({NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG});
}

static std::string TEMP_ROOT();

// Wine's drive C: is the prefix's drive_c. A link there to the tests'
// temporary folder gives each case's folder a name on drive C: besides its
// own on Z:; it is made when a case first asks for one, and removed with the
// temporary folder. The folder DIR on drive C:, or "" when there is no link.
static std::string C_LINK;
static std::string ON_DRIVE_C(const std::string &DIR)
{
    const std::string ROOT = TEMP_ROOT();
    const std::string NAME = ROOT.substr(ROOT.rfind('/') + 1);
    if (C_LINK.empty()) {
        const char *PREFIX = getenv("WINEPREFIX");
        const std::string LINK = std::string(PREFIX ? PREFIX : "") + "/drive_c/" + NAME;
        if (!PREFIX || !*PREFIX || symlink(ROOT.c_str(), LINK.c_str()) != 0)
            return "";
        C_LINK = LINK;
    }
    return DIR.compare(0, ROOT.size(), ROOT) == 0 ? "C:/" + NAME + DIR.substr(ROOT.size()) : "";
}

static std::string BACKSLASHED(std::string S)
{
    for (char &C : S)
        if (C == '/')
            C = '\\';
    return S;
}

static std::string SUBST(std::string S, const std::string &DIR)
{
    const bool ON_C = S.find("@CDIR@") != std::string::npos; // only then is the link made
    const std::pair<const char *, std::string> NAMES[] = {
        {"@DIR@", DIR}, {"@ZDIR@", "Z:" + BACKSLASHED(DIR)}, {"@CDIR@", ON_C ? BACKSLASHED(ON_DRIVE_C(DIR)) : ""}};
    for (const auto &N : NAMES)
        for (size_t P; (P = S.find(N.first)) != std::string::npos;)
            S.replace(P, strlen(N.first), N.second);
    return S;
}

std::string READ_ALL(const std::string &PATH)
{
    std::string S;
    FILE *F = fopen(PATH.c_str(), "rb");
    if (!F)
        return "<unreadable: " + std::string(strerror(errno)) + ">";
    char BUF[65536];
    size_t N;
    while ((N = fread(BUF, 1, sizeof BUF, F)) > 0)
        S.append(BUF, N);
    fclose(F);
    return S;
}

static bool WRITE_FILE(const std::string &PATH, const std::string &BYTES)
{
    FILE *F = fopen(PATH.c_str(), "wb");
    if (!F)
        return false;
    bool OK = fwrite(BYTES.data(), 1, BYTES.size(), F) == BYTES.size();
    return fclose(F) == 0 && OK;
}

void WRITE_ALL(const std::string &PATH, const std::string &BYTES)
{
    ASSERT_TRUE(WRITE_FILE(PATH, BYTES)) << "can't write " << PATH;
}

// Every entry under DIR, folders as "name/"; modes are opened up on the way
// so that the files can be read and removed.
static void WALK(const std::string &DIR, const std::string &REL, FILES *OUT)
{
    chmod(DIR.c_str(), 0755);
    ::DIR *D = opendir(DIR.c_str());
    if (!D)
        return;
    while (struct dirent *E = readdir(D)) {
        std::string N = E->d_name;
        if (N == "." || N == "..")
            continue;
        std::string PATH = DIR + "/" + N;
        struct stat ST;
        if (lstat(PATH.c_str(), &ST) != 0)
            continue;
        if (S_ISDIR(ST.st_mode)) {
            (*OUT)[REL + N + "/"] = "";
            WALK(PATH, REL + N + "/", OUT);
        } else if (S_ISLNK(ST.st_mode)) {
            char TARGET[4096];
            ssize_t L = readlink(PATH.c_str(), TARGET, sizeof TARGET);
            (*OUT)[REL + N] = "<link to " + std::string(TARGET, L > 0 ? (size_t)L : 0) + ">";
        } else {
            chmod(PATH.c_str(), 0644);
            (*OUT)[REL + N] = READ_ALL(PATH);
        }
    }
    closedir(D);
}

static std::string SHOW(const std::string &S)
{
    std::string R;
    for (unsigned char C : S) {
        if (C == '\r')
            R += "\\r";
        else if (C == '\n')
            R += "\\n";
        else if (C < 32 || C > 126) {
            char B[8];
            snprintf(B, sizeof B, "\\x%02x", C);
            R += B;
        } else
            R += (char)C;
    }
    if (R.size() > 400)
        R = R.substr(0, 200) + "..." + R.substr(R.size() - 200);
    return R;
}

static std::string TEMP_ROOT()
{
    static std::string ROOT;
    if (ROOT.empty()) {
        const char *T = getenv("TMPDIR");
        std::string PATTERN = std::string(T && *T ? T : "/tmp") + "/rollover-e2e-XXXXXX";
        std::vector<char> B(PATTERN.begin(), PATTERN.end());
        B.push_back('\0');
        if (!mkdtemp(B.data()))
            abort();
        ROOT = B.data();
    }
    return ROOT;
}

void TIDY_TEMP_ROOT()
{
    if (!C_LINK.empty())
        unlink(C_LINK.c_str());
    rmdir(TEMP_ROOT().c_str()); // fails, as it should, when a case kept its files
}

void DROP_DAC_OVERRIDE()
{
    // Out of the bounding set, the capabilities are lost at the next exec.
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

std::string FRESH_FOLDER()
{
    std::string BASE = TEMP_ROOT() + "/caseXXXXXX";
    std::vector<char> B(BASE.begin(), BASE.end());
    B.push_back('\0');
    if (!mkdtemp(B.data()))
        abort();
    return B.data();
}

int RUN_TOOL(const std::string &BINARY, const std::string &DIR, int64_t CLOCK, const std::vector<std::string> &ARGS,
             std::string *SAID, const std::vector<std::string> &TRACE, const CHILD &HOW)
{
    std::vector<std::string> ARGV_S = LAUNCHER;
    ARGV_S.push_back(BINARY);
    ARGV_S.insert(ARGV_S.end(), ARGS.begin(), ARGS.end());
    std::vector<char *> ARGV;
    for (std::string &A : ARGV_S)
        ARGV.push_back(&A[0]);
    ARGV.push_back(nullptr);
    const std::string OUT = DIR + ".out", ERR = DIR + ".err";
    // The environment is made here: the child shares this memory (vfork,
    // quick even from a large process) and may only make system calls.
    std::vector<std::string> ENV_S;
    auto SET_HERE = [&](const char *E) { // set by this call, in place of the environment's
        if (strncmp(E, "ROLLOVER_TEST_CLOCK=", 20) == 0 || (CLOCK != NO_CLOCK && strncmp(E, "TZ=", 3) == 0))
            return true;
        for (const std::string &T : TRACE)
            if (strncmp(E, T.c_str(), T.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (char **E = environ; *E; E++)
        if (!SET_HERE(*E))
            ENV_S.push_back(*E);
    if (CLOCK != NO_CLOCK) {
        ENV_S.push_back("ROLLOVER_TEST_CLOCK=" + std::to_string(CLOCK));
        ENV_S.push_back("TZ=" + HOW.ZONE);
    }
    ENV_S.insert(ENV_S.end(), TRACE.begin(), TRACE.end());
    std::vector<char *> ENVP;
    for (std::string &E : ENV_S)
        ENVP.push_back(&E[0]);
    ENVP.push_back(nullptr);
    const struct rlimit STACK = {(rlim_t)HOW.STACK, (rlim_t)HOW.STACK}, FILE_SIZE = {(rlim_t)HOW.FILE_SIZE, (rlim_t)HOW.FILE_SIZE};
    pid_t PID = vfork();
    if (PID < 0)
        abort();
    if (PID == 0) {
        DROP_DAC_OVERRIDE();
        int IN = open("/dev/null", O_RDONLY);
        int O = open(OUT.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int E = open(ERR.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (IN < 0 || O < 0 || E < 0 || dup2(IN, 0) < 0 || dup2(O, 1) < 0 || dup2(E, 2) < 0 || chdir(DIR.c_str()) != 0)
            _exit(127);
        if ((HOW.STACK && setrlimit(RLIMIT_STACK, &STACK) != 0) || (HOW.FILE_SIZE && setrlimit(RLIMIT_FSIZE, &FILE_SIZE) != 0))
            _exit(127);
        execve(ARGV[0], ARGV.data(), ENVP.data());
        _exit(127);
    }
    int WS = 0;
    if (waitpid(PID, &WS, 0) != PID)
        abort();
    *SAID = READ_ALL(OUT) + READ_ALL(ERR);
    unlink(OUT.c_str());
    unlink(ERR.c_str());
    return WIFEXITED(WS) ? WEXITSTATUS(WS) : -1;
}

// One run of a case in a fresh folder; what is wrong afterwards goes to
// *PROBLEMS, and the folder is removed when nothing is. What the run wrote to
// the console goes to *SAID.
static void ATTEMPT(const CASE &C, const std::vector<std::string> &TRACE, std::vector<std::string> *PROBLEMS,
                    std::string *SAID)
{
    const std::string DIR = FRESH_FOLDER();
    auto PROBLEM = [&](const std::string &WHAT) { PROBLEMS->push_back(WHAT); };
    FILES BEFORE, AFTER;
    for (const auto &F : C.BEFORE)
        BEFORE[SUBST(F.first, DIR)] = SUBST(F.second, DIR);
    for (const auto &F : C.AFTER)
        AFTER[SUBST(F.first, DIR)] = SUBST(F.second, DIR);
    for (const auto &F : BEFORE) {
        std::string PATH = DIR + "/" + F.first;
        if (F.first.back() == '/' ? mkdir(PATH.c_str(), 0755) != 0 : !WRITE_FILE(PATH, F.second))
            return PROBLEM("can't lay out " + PATH);
    }
    for (const auto &L : C.LINKS) {
        if (symlink(SUBST(L.second, DIR).c_str(), (DIR + "/" + L.first).c_str()) != 0)
            return PROBLEM("can't make the link " + L.first);
        BEFORE[L.first] = "<link to " + SUBST(L.second, DIR) + ">";
    }
    for (const auto &L : C.HARDLINKS) {
        if (link((DIR + "/" + L.second).c_str(), (DIR + "/" + L.first).c_str()) != 0)
            return PROBLEM("can't make the link " + L.first);
        BEFORE[L.first] = BEFORE[L.second];
    }
    for (const auto &M : C.MODES)
        if (chmod((DIR + "/" + M.first).c_str(), (mode_t)M.second) != 0)
            return PROBLEM("can't set the mode of " + M.first);

    std::vector<std::string> ARGS;
    for (const std::string &A : C.ARGS)
        ARGS.push_back(SUBST(A, DIR));
    int STATUS = RUN_TOOL(C.CLOCK == NO_CLOCK ? TOOL : TOOL_CLOCK, DIR, C.CLOCK, ARGS, SAID, TRACE, C.HOW);
    if (STATUS < 0)
        PROBLEM("the run did not exit");
    else if (STATUS != C.STATUS)
        PROBLEM("exit status " + std::to_string(STATUS) + ", expected " + std::to_string(C.STATUS));
    if (!SAID->empty() && TRACE.empty())
        PROBLEM("the run wrote to the console: " + SHOW(*SAID));

    FILES EXPECTED = BEFORE;
    for (const auto &F : AFTER)
        EXPECTED[F.first] = F.second;
    FILES FOUND;
    WALK(DIR, "", &FOUND);
    for (const auto &F : EXPECTED) {
        auto I = FOUND.find(F.first);
        if (I == FOUND.end())
            PROBLEM(F.first + ": missing, expected " + SHOW(F.second));
        else if (I->second != F.second)
            PROBLEM(F.first + (AFTER.count(F.first) ? "" : " (should be unchanged)") + ":\n  found    " + SHOW(I->second) +
                    "\n  expected " + SHOW(F.second));
    }
    for (const auto &F : FOUND)
        if (!EXPECTED.count(F.first))
            PROBLEM(F.first + ": not expected, holds " + SHOW(F.second));
    if (PROBLEMS->empty()) {
        if (system(("rm -rf '" + DIR + "'").c_str()) != 0)
            PROBLEM("can't remove " + DIR);
    } else {
        PROBLEM("files kept in " + DIR);
    }
}

void RUN_CASE(const CASE &C)
{
    SCOPED_TRACE(C.WHAT);
    if (C.CLOCK != NO_CLOCK && TOOL_CLOCK.empty())
        return NOTE_LEFT_OUT("needs a fixed date, which only the test-clock build gives", C.WHAT);
    if (WINDOWS && !C.LINUX_ONLY.empty())
        return NOTE_LEFT_OUT(C.LINUX_ONLY, C.WHAT);
    if (!WINDOWS && C.WINDOWS_ONLY)
        return NOTE_LEFT_OUT("a case of Windows' own", C.WHAT);
    if (!LAUNCHER.empty() && (C.HOW.STACK || C.HOW.FILE_SIZE))
        return NOTE_LEFT_OUT("limits of the process, which an emulator's own needs would meet first", C.WHAT);
    if (C.BEFORE.count("job.txt") && C.BEFORE.at("job.txt").find("@CDIR@") != std::string::npos && ON_DRIVE_C(TEMP_ROOT()).empty())
        return NOTE_LEFT_OUT("needs a name on wine's drive C:, a link in $WINEPREFIX/drive_c that can't be made", C.WHAT);
    std::vector<std::string> PROBLEMS;
    std::string SAID;
    ATTEMPT(C, {}, &PROBLEMS, &SAID);
    for (const std::string &P : PROBLEMS)
        ADD_FAILURE() << P;
    if (PROBLEMS.empty() || TRACING.empty())
        return;
    // Under an emulator, the case runs once more with its file tracing on, so
    // that a flake of the emulator can be told from a fault of the tool.
    std::vector<std::string> AGAIN;
    ATTEMPT(C, TRACING, &AGAIN, &SAID);
    printf("%s: run again with %s: %s\n", C.WHAT.c_str(), TRACING[0].c_str(),
           AGAIN.empty() ? "passed, so the first failure was the emulator's" : "failed again");
    for (const std::string &P : AGAIN)
        printf("    %s\n", P.c_str());
    size_t FROM = SAID.size() > 20000 ? SAID.size() - 20000 : 0;
    printf("--- the trace%s:\n%s\n--- end of the trace\n", FROM ? " (its end)" : "", SAID.substr(FROM).c_str());
}
