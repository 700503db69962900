// Command-line arguments of the benchmark tools: --help, options with values
// (--files 1000 or --files=1000), switches, positional arguments; anything
// else that starts with "-" is refused, so a mistyped option never becomes a
// file name ("bench_scan_gentree --help" once made a tree called "--help").
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace benchargs {

// Parses a benchmark tool's command line into variables the caller owns. number, text and flag
// register options that point at those variables, and parse then walks argv once, writing through
// the pointers and collecting the positional arguments. Each Option has exactly one of its three
// pointers set, and that pointer decides whether it takes a whole number, a text or no value.
// Options must be registered before parse, and the variables must outlive it. Every problem goes
// through fail, which ends the process with status 2, while --help ends it with status 0.
class Parser
{
public:
    // usage: the first line of --help ("bench_x [options] IMAGE");
    // about: what the tool does, printed below it.
    Parser(std::string usage, std::string about)
        : m_usage(std::move(usage)), m_about(std::move(about))
    {}

    // The variable keeps its current value (its default) unless the option appears, and parse
    // accepts only a whole number from 0 up.
    void number(std::string name, long long* value, std::string help)
    {
        m_options.push_back({std::move(name), std::move(help), value, nullptr, nullptr});
    }
    void text(std::string name, std::string* value, std::string help)
    {
        m_options.push_back({std::move(name), std::move(help), nullptr, value, nullptr});
    }
    // A switch takes no value and is only ever set to true, so a default of true cannot be turned
    // off from the command line.
    void flag(std::string name, bool* value, std::string help)
    {
        m_options.push_back({std::move(name), std::move(help), nullptr, nullptr, value});
    }

    // Parses argv; prints help and exits 0 for --help, prints the problem
    // and exits 2 for a bad argument or a positional count outside
    // [minPositional, maxPositional].
    std::vector<std::string> parse(int argc, char** argv, std::size_t minPositional,
                                   std::size_t maxPositional)
    {
        std::vector<std::string> positional;
        // After a bare "--", every later argument is positional, even "--help" or "-x".
        bool options = true;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (options && a == "--") {
                options = false;
                continue;
            }
            if (options && (a == "--help" || a == "-h")) {
                printHelp();
                std::exit(0);
            }
            // A lone "-" is positional, as is anything that does not start with "-".
            if (!options || a.size() < 2 || a[0] != '-') {
                positional.push_back(a);
                continue;
            }
            std::string value;
            bool hasValue = false;
            // Only the first "=" splits the argument: "--name=a=b" gives option "--name" and value
            // "a=b", and "--files=" gives an empty value that still counts as given.
            if (const std::size_t eq = a.find('='); eq != std::string::npos) {
                value = a.substr(eq + 1);
                a.resize(eq);
                hasValue = true;
            }
            const Option* o = find(a);
            if (o == nullptr)
                fail("unknown option \"" + a + "\"");
            if (o->on != nullptr) {
                if (hasValue)
                    fail(a + " takes no value");
                *o->on = true;
                continue;
            }
            // The next argument is taken as the value whatever it looks like, so "--files --tags"
            // tries "--tags" as a number and fails.
            if (!hasValue) {
                if (i + 1 >= argc)
                    fail(a + " needs a value");
                value = argv[++i];
            }
            if (o->text != nullptr) {
                *o->text = value;
            } else {
                long long n = 0;
                // The whole value must parse, so "12x", "", "+5", "-5" and numbers beyond the
                // range of long long are all refused.
                const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
                if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 0)
                    fail(a + " needs a whole number, not \"" + value + "\"");
                *o->number = n;
            }
        }
        // The count is checked only after every argument is read, so options and positional
        // arguments may come in any order.
        if (positional.size() < minPositional || positional.size() > maxPositional)
            fail("expected " + countText(minPositional, maxPositional) + " argument(s), got " +
                 std::to_string(positional.size()));
        return positional;
    }

    // This is public, so a tool can report its own checks in the same form and with the same exit
    // status.
    [[noreturn]] void fail(const std::string& problem) const
    {
        std::fprintf(stderr, "%s\nusage: %s (--help for more)\n", problem.c_str(), m_usage.c_str());
        std::exit(2);
    }

private:
    struct Option
    {
        std::string name;
        std::string help;
        long long* number;
        std::string* text;
        bool* on;
    };

    // If a name was registered twice, the first registration wins.
    const Option* find(std::string_view name) const
    {
        for (const Option& o : m_options) {
            if (o.name == name)
                return &o;
        }
        return nullptr;
    }

    // For example, 2 and 3 give "2 to 3", and 1 and 1 give "1".
    static std::string countText(std::size_t lo, std::size_t hi)
    {
        return lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    }

    void printHelp() const
    {
        std::printf("usage: %s\n\n%s\n", m_usage.c_str(), m_about.c_str());
        if (m_options.empty())
            return;
        std::printf("\noptions:\n");
        for (const Option& o : m_options) {
            std::string head = o.name;
            // Value options show a placeholder, " N" or " TEXT", after the name in the help list.
            if (o.on == nullptr)
                head += o.text != nullptr ? " TEXT" : " N";
            std::printf("  %-20s %s\n", head.c_str(), o.help.c_str());
        }
        std::printf("  %-20s %s\n", "--help", "this text");
    }

    std::string m_usage;
    std::string m_about;
    std::vector<Option> m_options;
};

} // namespace benchargs
