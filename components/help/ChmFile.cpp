#include "help/ChmFile.h"

#include <chm_lib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// chmlib's calls, loaded as the first help file is opened: only the help
// window reads one, and each library loaded with the program delays its
// first window. All null when the library cannot be loaded.
struct SChmCalls {
    decltype(&chm_open) open = nullptr;
    decltype(&chm_close) close = nullptr;
    decltype(&chm_enumerate) enumerate = nullptr;
    decltype(&chm_resolve_object) resolve = nullptr;
    decltype(&chm_retrieve_object) retrieve = nullptr;

    bool Loaded() const { return open && close && enumerate && resolve && retrieve; }
};

const SChmCalls& ChmCalls() {
    static const SChmCalls calls = [] {
        SChmCalls c;
        // Kept loaded for the rest of the program, as a linked library is.
        void* module = dlopen("libchm.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return c;
        c.open = reinterpret_cast<decltype(c.open)>(dlsym(module, "chm_open"));
        c.close = reinterpret_cast<decltype(c.close)>(dlsym(module, "chm_close"));
        c.enumerate = reinterpret_cast<decltype(c.enumerate)>(dlsym(module, "chm_enumerate"));
        c.resolve = reinterpret_cast<decltype(c.resolve)>(dlsym(module, "chm_resolve_object"));
        c.retrieve = reinterpret_cast<decltype(c.retrieve)>(dlsym(module, "chm_retrieve_object"));
        if (!c.Loaded())
            c = SChmCalls{};
        return c;
    }();
    return calls;
}

uint32_t ReadLittle32(std::string_view data, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return v;
}

int CollectChmMember(chmFile*, chmUnitInfo* ui, void* context) {
    if ((ui->flags & CHM_ENUMERATE_FILES) && (ui->flags & CHM_ENUMERATE_NORMAL))
        static_cast<std::vector<std::string>*>(context)->emplace_back(ui->path);
    return CHM_ENUMERATOR_CONTINUE;
}

int ReadChmObjectThrough(chmFile* file, chmUnitInfo* ui, void*) {
    unsigned char chunk[65536];
    for (LONGUINT64 at = 0; at < ui->length;) {
        const LONGINT64 got = ChmCalls().retrieve(file, ui, chunk, at, static_cast<LONGINT64>(sizeof chunk));
        if (got <= 0)
            break;
        at += static_cast<LONGUINT64>(got);
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// chmlib takes a file's numbers on trust: a damaged file can make it divide
// by zero or read out of bounds in the process that opens it. So a child
// process opens the file and reads every object first; the file is opened
// here only when the child got through (in 10 s at the most). The library
// is loaded before the fork: the child only calls it.
bool ChmFileSurvivesReading(const QByteArray& path) {
    const SChmCalls& chm = ChmCalls();
    if (!chm.Loaded())
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // A fault here is the answer, not a crash of the program: the child
        // dies by its signal, past any handler the program installed.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            std::signal(sig, SIG_DFL);
        chmFile* file = chm.open(path.constData());
        if (!file)
            ::_exit(1);
        chm.enumerate(file, CHM_ENUMERATE_ALL, &ReadChmObjectThrough, nullptr);
        chm.close(file);
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::map<uint32_t, std::string> ReadContextMap(std::string_view ivb, std::string_view strings) {
    std::map<uint32_t, std::string> map;
    if (ivb.size() < 4)
        return map;
    const std::size_t length = std::min<std::size_t>(ReadLittle32(ivb, 0), ivb.size() - 4);
    for (std::size_t at = 4; at + 8 <= 4 + length; at += 8) {
        const uint32_t context = ReadLittle32(ivb, at);
        const uint32_t offset = ReadLittle32(ivb, at + 4);
        if (offset >= strings.size())
            continue;
        const std::string_view rest = strings.substr(offset);
        map[context] = std::string(rest.substr(0, rest.find('\0')));
    }
    return map;
}

CChmFile::CChmFile(const QString& path) : m_path(path) {
    const QByteArray name = path.toUtf8();
    if (!ChmFileSurvivesReading(name))
        return;
    m_file = ChmCalls().open(name.constData());
    if (!m_file)
        return;
    ChmCalls().enumerate(m_file, CHM_ENUMERATE_ALL, &CollectChmMember, &m_members);
    QByteArray ivb, strings;
    if (Read("/#IVB", ivb) && Read("/#STRINGS", strings))
        m_map =
            ReadContextMap(std::string_view(ivb.constData(), static_cast<std::size_t>(ivb.size())),
                           std::string_view(strings.constData(), static_cast<std::size_t>(strings.size())));
}

CChmFile::~CChmFile() {
    if (m_file)
        ChmCalls().close(m_file);
}

bool CChmFile::Read(const std::string& member, QByteArray& data) const {
    data.clear();
    if (!m_file)
        return false;
    chmUnitInfo ui{};
    if (ChmCalls().resolve(m_file, member.c_str(), &ui) != CHM_RESOLVE_SUCCESS)
        return false;
    if (ui.length > static_cast<LONGUINT64>(64) * 1024 * 1024)
        return false;
    data.resize(static_cast<qsizetype>(ui.length));
    const LONGINT64 got = ChmCalls().retrieve(m_file, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                              static_cast<LONGINT64>(ui.length));
    if (got != static_cast<LONGINT64>(ui.length)) {
        data.clear();
        return ui.length == 0;
    }
    return true;
}

std::string CChmFile::ContextPage(uint32_t context) const {
    const auto it = m_map.find(context);
    if (it == m_map.end() || it->second.empty())
        return std::string();
    std::string path = it->second;
    if (path.front() != '/')
        path.insert(path.begin(), '/');
    std::string best;
    for (const std::string& member : m_members) {
        if (member == path)
            return member;
        // The longest member the stored path ends with, at a folder boundary.
        if (member.size() < path.size() &&
            path.compare(path.size() - member.size(), member.size(), member) == 0 &&
            member.size() > best.size())
            best = member;
    }
    return best;
}
