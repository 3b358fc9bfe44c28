// CLI grammar: patterns compiled into small graphs, matched word by word
// with the preferences network CLIs use (exact keyword, typed value,
// abbreviated keyword, free word).
#include "engine/cli_grammar.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace {

inline char l_lc(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Help: no word; "?" at the words after it calls the handler it names.
enum class NodeKind : uint8_t { Eps, Keyword, Param, Const, End, Help };
// Which type a parameter has decides both whether a word matches in Walker::test and what l_bind
// hands to the handler. Ipv4 and Ipaddr accept the same words, as do Mac and MacBin; they differ
// only in the bound value, which is the typed text for Ipv4 and Mac but a number or raw bytes for
// the other two.
enum class PType : uint8_t { Int, Uint, Word, Text, Line, Ipv4, Ipaddr, Mac, MacBin, Enum, Conv };

// One choice of an enum parameter. The pattern compiler requires that either all items of a
// parameter carry a value or none does, so a handler gets one kind of argument whichever word is
// typed.
struct EnumItem {
    std::string word;
    bool hasValue = false;
    int32_t value = 0;
};

// One vertex of a compiled pattern. Which fields mean something depends on kind: ptype, lo, hi,
// maxLen, items and conv serve Param, and the const fields serve Const. Edges are indexes into the
// entry's own node vector, not pointers, so they survive the vector growing during compilation and
// the entry being moved into the table.
struct Node {
    NodeKind kind = NodeKind::Eps;
    std::string text;  // keyword, or parameter name
    PType ptype = PType::Word;
    // Inclusive bounds, set by the compiler for Int and Uint parameters.
    int64_t lo = 0, hi = 0;
    // Longest accepted Word or Text in bytes, counted after quotes and escapes are removed;
    // SIZE_MAX means no limit.
    size_t maxLen = SIZE_MAX;
    std::vector<EnumItem> items;
    std::string conv;  // converter name
    bool constIsStr = false;
    int32_t constVal = 0;
    std::string constStr;
    // Successors in the order they are tried. The order matters, because among equally ranked
    // paths of one entry the first one found is kept.
    std::vector<int> next;
};

// One registered command. Its position in g_entries is its identity: g_index, Candidate and
// CliMatch all refer to it by that number.
struct Entry {
    CliMode mode;
    std::string pattern, handler, help;
    bool block = false;
    CliMode enters = CliMode::Config;
    int action = CLI_CALL;
    bool builtin = false;
    std::vector<Node> nodes;  // node 0 is the start
    std::vector<std::string> firstWords;  // keywords a line may start with; empty: a value may come first
    std::vector<std::string> secondWords;  // keywords that may follow them; empty: anything may
    std::set<std::string> paramNames;      // of its parameters and constants
};

bool l_iprefix(const std::string &word, const std::string &of);

// The keywords a word of this entry can be after the nodes `from`, and the
// keyword nodes themselves; false when a value or the line's end may come.
bool l_wordsAfter(const Entry &e, std::vector<int> todo, std::vector<std::string> &words, std::vector<int> &at) {
    // Branches of a group meet again at a join node, so without this mark the words after the join
    // would be listed once for each branch.
    std::vector<bool> seen(e.nodes.size());
    while (!todo.empty()) {
        int n = todo.back();
        todo.pop_back();
        if (seen[static_cast<size_t>(n)]) continue;
        seen[static_cast<size_t>(n)] = true;
        const Node &node = e.nodes[static_cast<size_t>(n)];
        if (node.kind == NodeKind::Keyword) {
            words.push_back(node.text);
            at.push_back(n);
        } else if (node.kind == NodeKind::Param || node.kind == NodeKind::End) {
            // A value or the line's end rules out a closed list of keywords. The lists may be
            // partly filled at this point, so callers must use them only when the result is true.
            return false;
        } else {
            // Eps, Const and Help nodes consume no word, so the search looks through them to what
            // follows.
            for (int x : node.next) todo.push_back(x);
        }
    }
    return true;
}

// The keywords a line of this entry can start with, and those its second
// word can be, so that most entries are passed over without a walk.
void l_firstWords(Entry &e) {
    // For "show running-config" this yields "show" and then "running-config". For "[no] shutdown"
    // the first words are "no" and "shutdown", but the second list stays empty, since a line may
    // end after "shutdown".
    std::vector<std::string> words, second;
    std::vector<int> at, unused;
    if (!l_wordsAfter(e, {0}, words, at)) return;
    e.firstWords = words;
    std::vector<int> next;
    // The second word may follow any of the first keywords, so the successors of all of them are
    // searched together.
    for (int n : at) next.insert(next.end(), e.nodes[static_cast<size_t>(n)].next.begin(), e.nodes[static_cast<size_t>(n)].next.end());
    if (l_wordsAfter(e, next, second, unused)) e.secondWords = second;
}

// False when the line's second word can be none of the entry's.
bool l_secondWordFits(const Entry &e, const std::vector<CliToken> &toks) {
    // A one-word line passes even if the entry needs more words, so that the walk can still report
    // it as incomplete.
    if (e.secondWords.empty() || toks.size() < 2) return true;
    // A quoted word never matches a keyword, and a non-empty secondWords means that only keywords
    // can stand here.
    if (toks[1].quoted) return false;
    for (const std::string &w : e.secondWords)
        if (l_iprefix(toks[1].text, w)) return true;
    return false;
}

// A type supplied from outside through cli_grammar_converter. The function returns 0 when it
// accepts the word and then leaves the value in its second argument; help, when not empty,
// replaces the type's label in help rows.
struct ConvInfo {
    CliConverter fn;
    std::string help;
};

struct ModeInfo {
    std::string name, prompt;
};

// Guards g_entries, g_index, g_convs, g_modes and g_builtinsDone. Matching and help hold it
// shared, changes hold it exclusively. The l_ helpers that read these tables take no lock
// themselves, apart from l_ensure, and rely on the caller holding it.
std::shared_mutex g_lock;
std::vector<Entry> g_entries;
// Entries by their own mode and first keyword (lower case), so that a line
// walks only the patterns it may start; entries whose first word is a value
// are walked for every line of their mode.
struct ModeIndex {
    // The map's ordering is needed: cli_grammar_match finds all keywords starting with an
    // abbreviation as one contiguous run from lower_bound.
    std::map<std::string, std::vector<int>> byWord;
    std::vector<int> anyFirst;
};
// Indexed by the number of the mode an entry was added to. It grows on demand in l_add, so a mode
// without entries may lie beyond its end.
std::vector<ModeIndex> g_index;
std::map<std::string, ConvInfo> g_convs;
// The position here is the numeric value of CliMode, so the order of these rows must follow the
// enum. Modes added at run time are appended after them and get the next numbers.
std::vector<ModeInfo> g_modes = {{"exec", ""},          {"privileged", ""},           {"config", "config"},
                                 {"radio", "config-if"}, {"ssid", "config-ssid"},      {"lineConsole", "config-line"},
                                 {"lineVty", "config-line"}};
constexpr size_t kFixedModes = size_t(CliMode::LineVty) + 1;  // the modes above
bool g_builtinsDone = false;

bool l_ieq(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (l_lc(a[i]) != l_lc(b[i])) return false;
    return true;
}

// True when word abbreviates of, ignoring ASCII case; a complete word counts too. An empty word is
// refused, which is why the help and completion code tests for an empty last word separately.
bool l_iprefix(const std::string &word, const std::string &of) {
    if (word.empty() || word.size() > of.size()) return false;
    for (size_t i = 0; i < word.size(); i++)
        if (l_lc(word[i]) != l_lc(of[i])) return false;
    return true;
}

// Accepts an optional sign and decimal digits only, so "0x10" is refused and "010" is ten. The
// result is written only on success.
bool l_number(const std::string &s, int64_t lo, int64_t hi, int64_t *out) {
    if (s.empty() || s.size() > 20) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); j++)
        if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
    // strtoll reports overflow through errno but does not reset it on success, so an old error
    // would otherwise reject a good number. A 20-digit value gets past the length test and is
    // caught here.
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool l_ipv4(const std::string &s, uint32_t *hostOrder) {
    uint32_t a = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - i < 4) j++;
        // The scan above may take up to four digits, so that a part such as "1234" is seen as too
        // long here instead of being split after three.
        if (j == i || j - i > 3) return false;
        int v = std::atoi(s.substr(i, j - i).c_str());
        if (v > 255) return false;
        a = a << 8 | static_cast<uint32_t>(v);
        parts++;
        if (parts < 4) {
            if (j >= s.size() || s[j] != '.') return false;
            i = j + 1;
        } else if (j != s.size()) {
            return false;
        }
    }
    *hostOrder = a;
    return true;
}

// Takes six two-digit hex groups, 17 characters in all. The array may already be partly or fully
// written when the function returns false, so its contents count only on success.
bool l_mac(const std::string &s, uint8_t mac[6]) {
    if (s.size() != 17) return false;
    for (int i = 0; i < 6; i++) {
        const char *g = s.c_str() + i * 3;
        if (!std::isxdigit(static_cast<unsigned char>(g[0])) || !std::isxdigit(static_cast<unsigned char>(g[1])))
            return false;
        if (i < 5 && g[2] != ':' && g[2] != '-') return false;
        mac[i] = static_cast<uint8_t>(std::strtoul(std::string(g, 2).c_str(), nullptr, 16));
    }
    // Each separator was checked on its own above; this demands that they are all the same, so a
    // mix of ':' and '-' is refused.
    return s[2] == s[5] && s[5] == s[8] && s[8] == s[11] && s[11] == s[14];
}

// ---- pattern compiler ----

struct Compiler {
    // Recursive-descent parser that turns a pattern into nodes. It holds references to the pattern
    // and to the node vector, so both must outlive it. Nodes are named by index throughout because
    // add can reallocate the vector.
    const std::string &s;
    size_t pos = 0;
    std::vector<Node> &nodes;
    std::string err;

    int add(Node n) {
        nodes.push_back(std::move(n));
        return static_cast<int>(nodes.size() - 1);
    }
    void link(int from, int to) { nodes[static_cast<size_t>(from)].next.push_back(to); }
    void skip() {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) pos++;
    }
    bool fail(const std::string &why) {
        // The innermost failure is the most precise, and it happens first, so later calls do not
        // replace it.
        if (err.empty()) err = why + " at column " + std::to_string(pos);
        return false;
    }

    // seq := item*; returns the tail node.
    bool seq(int from, int *tail) {
        // Builds a chain starting at from and keeps t as its current end. Groups call seq again
        // for each alternative, with the same start, which makes the alternatives branch from one
        // node.
        int t = from;
        for (;;) {
            skip();
            // These characters belong to the caller: a group checks for its own bracket, and
            // l_compile rejects any that are left over at the top level.
            if (pos >= s.size() || s[pos] == '|' || s[pos] == ']' || s[pos] == ')') break;
            char c = s[pos];
            if (c == '[' || c == '(') {
                pos++;
                // All alternatives of a group end in this one empty node, so whatever follows the
                // group is built once and not once per alternative.
                int join = add(Node{});
                bool any = false;
                for (;;) {
                    int bt;
                    if (!seq(t, &bt)) return false;
                    link(bt, join);
                    any = true;
                    skip();
                    if (pos < s.size() && s[pos] == '|') {
                        pos++;
                        continue;
                    }
                    break;
                }
                char close = c == '[' ? ']' : ')';
                if (pos >= s.size() || s[pos] != close) return fail(std::string("missing '") + close + "'");
                pos++;
                if (!any) return fail("empty group");
                // An optional group gets a direct edge past its contents. It is added after the
                // alternatives, so the walk tries to fill the group before skipping it. For
                // "[{x:word}] [{y:word}]" and one typed word, both paths rank alike and the word
                // goes to x.
                if (c == '[') link(t, join);
                t = join;
            } else if (c == '{') {
                int n = -1;
                if (!brace(&n)) return false;
                link(t, n);
                t = n;
            } else if (c == '}' || c == '"') {
                return fail("unexpected character");
            } else {
                size_t b = pos;
                // A keyword ends at a blank or at any character with a meaning in patterns, so a
                // brace or bracket may follow it directly.
                while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])) &&
                       std::strchr("[](){}|\"", s[pos]) == nullptr)
                    pos++;
                Node k;
                k.kind = NodeKind::Keyword;
                k.text = s.substr(b, pos - b);
                int n = add(std::move(k));
                link(t, n);
                t = n;
            }
        }
        *tail = t;
        return true;
    }

    bool range(const std::string &arg, int64_t *lo, int64_t *hi) {
        // The search starts at the second character so that a leading minus stays with the low
        // bound: "-10-20" is split into -10 and 20, and "-90--10" into -90 and -10.
        size_t dash = arg.find('-', 1);
        if (dash == std::string::npos) return false;
        return l_number(arg.substr(0, dash), INT64_MIN / 2, INT64_MAX / 2, lo) &&
               l_number(arg.substr(dash + 1), INT64_MIN / 2, INT64_MAX / 2, hi) && *lo <= *hi;
    }

    // Parses one braced item at pos: "{?handler}" makes a Help node, "{name=value}" a Const and
    // "{name:type}" or "{name:type(arg)}" a Param. The first '}' closes it, so the body cannot
    // contain that character.
    bool brace(int *out) {
        size_t close = s.find('}', pos);
        if (close == std::string::npos) return fail("missing '}'");
        std::string body = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        Node n;
        size_t eq = body.find('='), colon = body.find(':');
        if (!body.empty() && body[0] == '?') {
            n.kind = NodeKind::Help;
            n.text = body.substr(1);
            // Whichever of '=' and ':' comes first decides between constant and parameter.
            // "{mode:enum(a=1|b=2)}" is therefore a parameter despite its '=' signs, while
            // "{x=\"a:b\"}" is a constant despite its colon.
            if (n.text.empty() || n.text.find_first_of(" \t") != std::string::npos) return fail("bad help handler");
        } else if (eq != std::string::npos && (colon == std::string::npos || eq < colon)) {
            n.kind = NodeKind::Const;
            n.text = body.substr(0, eq);
            std::string v = body.substr(eq + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                n.constIsStr = true;
                n.constStr = v.substr(1, v.size() - 2);
            } else {
                int64_t x;
                // The range covers both signed and unsigned 32-bit spellings, and the cast below
                // folds them together: 4294967295 is stored as -1.
                if (!l_number(v, INT32_MIN, UINT32_MAX, &x)) return fail("bad constant '" + v + "'");
                n.constVal = static_cast<int32_t>(x);
            }
        } else {
            if (colon == std::string::npos) return fail("parameter without type");
            n.kind = NodeKind::Param;
            n.text = body.substr(0, colon);
            std::string type = body.substr(colon + 1), arg;
            size_t par = type.find('(');
            if (par != std::string::npos) {
                if (type.back() != ')') return fail("bad type '" + type + "'");
                arg = type.substr(par + 1, type.size() - par - 2);
                type = type.substr(0, par);
            }
            if (n.text.empty()) return fail("parameter without name");
            if (type == "int" || type == "uint") {
                n.ptype = type == "int" ? PType::Int : PType::Uint;
                n.lo = type == "int" ? INT32_MIN : 0;
                n.hi = type == "int" ? INT32_MAX : UINT32_MAX;
                if (!arg.empty() && !range(arg, &n.lo, &n.hi)) return fail("bad range '" + arg + "'");
            } else if (type == "word" || type == "text") {
                n.ptype = type == "word" ? PType::Word : PType::Text;
                if (!arg.empty()) {
                    int64_t m;
                    if (!l_number(arg, 1, 1 << 20, &m)) return fail("bad length '" + arg + "'");
                    n.maxLen = static_cast<size_t>(m);
                }
            } else if (type == "line") {
                n.ptype = PType::Line;
            } else if (type == "ipv4") {
                n.ptype = PType::Ipv4;
            } else if (type == "ipaddr") {
                n.ptype = PType::Ipaddr;
            } else if (type == "mac") {
                n.ptype = PType::Mac;
            } else if (type == "macbin") {
                n.ptype = PType::MacBin;
            } else if (type == "enum") {
                n.ptype = PType::Enum;
                size_t b = 0;
                // The bound is inclusive so that an empty item is seen too: an enum without
                // arguments or with a trailing '|' reaches the empty-word error. This also
                // guarantees that items has a front element after the loop. With "a|b" the starts
                // are 0 and 2, and 4 ends the loop.
                while (b <= arg.size()) {
                    size_t e = arg.find('|', b);
                    if (e == std::string::npos) e = arg.size();
                    std::string item = arg.substr(b, e - b);
                    EnumItem it;
                    size_t q = item.find('=');
                    it.word = item.substr(0, q);
                    if (q != std::string::npos) {
                        int64_t v;
                        if (!l_number(item.substr(q + 1), INT32_MIN, INT32_MAX, &v)) return fail("bad enum value");
                        it.hasValue = true;
                        it.value = static_cast<int32_t>(v);
                    }
                    if (it.word.empty()) return fail("empty enum word");
                    n.items.push_back(it);
                    b = e + 1;
                }
                bool valued = n.items.front().hasValue;
                for (auto &it : n.items)
                    if (it.hasValue != valued) return fail("enum mixes words with and without values");
            } else if (!type.empty() && arg.empty()) {
                // Any other type name without arguments is taken as a converter name and is looked
                // up only when a word is tested. A pattern can thus be added before its converter,
                // and a misspelled type is not reported here.
                n.ptype = PType::Conv;
                n.conv = type;
            } else {
                return fail("unknown type '" + type + "'");
            }
        }
        *out = add(std::move(n));
        return true;
    }
};

// Node 0 is created first as the empty start node, which the walk and l_firstWords both rely on.
// On failure nodes may hold a partial graph, and err tells the reason and column.
bool l_compile(const std::string &pattern, std::vector<Node> &nodes, std::string &err) {
    nodes.clear();
    nodes.push_back(Node{});
    Compiler c{pattern, 0, nodes, {}};
    int tail;
    if (!c.seq(0, &tail)) {
        err = c.err;
        return false;
    }
    // seq returns normally on a bracket or bar it does not own. At the top level nobody owns one,
    // so "a | b" fails here with an unexpected '|' at column 2.
    if (c.pos != pattern.size()) {
        c.fail("unexpected '" + std::string(1, pattern[c.pos]) + "'");
        err = c.err;
        return false;
    }
    Node end;
    end.kind = NodeKind::End;
    nodes.push_back(end);
    nodes[static_cast<size_t>(tail)].next.push_back(static_cast<int>(nodes.size() - 1));
    return true;
}

// ---- matcher ----

// Preference of one word's match; a line's matches compare word by word.
enum Rank : uint8_t { R_NONE = 0, R_FREE = 1, R_PARTIAL = 2, R_TYPED = 3, R_EXACT = 4 };

// Ties a node on the matched path to the index of the word it took. Indexes are kept, and l_bind
// makes the values later, so losing paths cost no conversion of their values into parameters.
struct Binding {
    int node;
    int tok;  // -1 for a constant
};

// A place where the typed words ran out. The help pointer refers to text inside g_entries, so a
// candidate is usable only while g_lock is held.
struct Candidate {  // for help and completion
    int entry, node;                    // node -1: the line may end here
    const std::string *help = nullptr;  // the help handler the path named for this word
    std::vector<Binding> binds;         // the words before it, when it has one
    std::vector<uint8_t> ranks;         // how the words before it matched
};

// Depth-first search of one entry's graph against the tokens. ranks and binds describe the current
// path and are pushed and popped in step with the recursion, so both are empty again after a walk
// from node 0. With collect set, the walk gathers candidates for help; without it, it keeps the
// best full matches.
struct Walker {
    const std::vector<CliToken> &toks;
    const std::string &line;
    const Entry *e = nullptr;
    int entryIdx = 0;
    std::vector<uint8_t> ranks;
    std::vector<Binding> binds;
    // results
    std::vector<uint8_t> bestRanks;
    std::vector<std::pair<int, std::vector<Binding>>> best;  // entry, bindings
    size_t farthest = 0;       // tokens matched by the farthest path
    bool incomplete = false;   // some path used every token and wanted more
    std::vector<Candidate> *collect = nullptr;
    const std::string *help = nullptr;  // named by the last help node since the last word
    long steps = 0;

    // Says whether and how well one word fits a node. Parsed values are thrown away here, and
    // l_bind parses the winning words again.
    uint8_t test(const Node &n, const CliToken &t) {
        if (n.kind == NodeKind::Keyword) {
            if (t.quoted) return R_NONE;
            if (l_ieq(t.text, n.text)) return R_EXACT;
            return l_iprefix(t.text, n.text) ? R_PARTIAL : R_NONE;
        }
        int64_t v;
        uint32_t ip;
        uint8_t mac[6];
        switch (n.ptype) {
        case PType::Int:
        case PType::Uint: return !t.quoted && l_number(t.text, n.lo, n.hi, &v) ? R_TYPED : R_NONE;
        case PType::Word: return !t.quoted && t.text.size() <= n.maxLen ? R_FREE : R_NONE;
        case PType::Text: return t.text.size() <= n.maxLen ? R_FREE : R_NONE;
        case PType::Line: return R_FREE;
        case PType::Ipv4:
        case PType::Ipaddr: return !t.quoted && l_ipv4(t.text, &ip) ? R_TYPED : R_NONE;
        case PType::Mac:
        case PType::MacBin: return !t.quoted && l_mac(t.text, mac) ? R_TYPED : R_NONE;
        // An abbreviation counts only if it fits exactly one item. With "on|off", "o" fits both
        // and is refused, "of" is accepted as partial, and "on" is exact.
        case PType::Enum: {
            if (t.quoted) return R_NONE;
            int partial = 0;
            for (auto &it : n.items) {
                if (l_ieq(t.text, it.word)) return R_EXACT;
                if (l_iprefix(t.text, it.word)) partial++;
            }
            return partial == 1 ? R_PARTIAL : R_NONE;
        }
        // The converter runs while g_lock is held, so it must not call grammar functions that take
        // the lock. It can run several times for the same word, once per path that reaches it and
        // again in l_bind.
        case PType::Conv: {
            if (t.quoted) return R_NONE;
            auto it = g_convs.find(n.conv);
            int32_t out;
            return it != g_convs.end() && it->second.fn(t.text.c_str(), &out) == 0 ? R_TYPED : R_NONE;
        }
        }
        return R_NONE;
    }

    void found() {
        if (collect) {
            collect->push_back({entryIdx, -1, nullptr, {}, ranks});
            return;
        }
        // Vectors compare element by element from the left, so an earlier word outweighs later
        // ones, and a longer vector wins when the shorter is its prefix. For "a b c", "a {x:line}"
        // gives 4,1 and "a {x:word} {y:word}" gives 4,1,1, so the second is chosen.
        if (best.empty() || ranks > bestRanks) {
            bestRanks = ranks;
            best.clear();
            best.emplace_back(entryIdx, binds);
        } else if (ranks == bestRanks) {
            bool same = false;
            for (auto &b : best)
                if (b.first == entryIdx) same = true;  // another path of one command: keep the first
            if (!same) best.emplace_back(entryIdx, binds);
        }
    }

    // ni is the node to enter and ti the index of the next unused word. Nodes that take no word
    // pass ti on unchanged. The graph has only forward edges, so the recursion ends.
    void walk(int ni, size_t ti) {
        if (++steps > 200000) return;  // a pathological pattern cannot stall the CLI
        const Node &n = e->nodes[static_cast<size_t>(ni)];
        switch (n.kind) {
        case NodeKind::End:
            // Arriving here with words left over is no match. The path simply dies, and farthest
            // remembers how far it came.
            if (ti == toks.size()) found();
            return;
        case NodeKind::Eps:
            for (int x : n.next) walk(x, ti);
            return;
        case NodeKind::Help: {
            // The name holds for the words directly after this node. It is restored on the way out
            // so that sibling branches do not inherit it.
            const std::string *outer = help;
            help = &n.text;
            for (int x : n.next) walk(x, ti);
            help = outer;
            return;
        }
        case NodeKind::Const:
            // Constants are bound in path order like words but add no rank, so they never
            // influence which command wins.
            binds.push_back({ni, -1});
            for (int x : n.next) walk(x, ti);
            binds.pop_back();
            return;
        default: break;
        }
        // Keyword and parameter nodes still want a word, so running out here means the line is a
        // valid beginning.
        if (ti == toks.size()) {
            incomplete = true;
            // The bindings are copied only when a help handler will need them as its arguments.
            if (collect) collect->push_back({entryIdx, ni, help, help ? binds : std::vector<Binding>{}, ranks});
            return;
        }
        uint8_t r = test(n, toks[ti]);
        if (r == R_NONE) return;
        // A line parameter takes all remaining words in one step and adds a single rank for them.
        size_t nt = (n.kind == NodeKind::Param && n.ptype == PType::Line) ? toks.size() : ti + 1;
        if (nt > farthest) farthest = nt;
        ranks.push_back(r);
        binds.push_back({ni, static_cast<int>(ti)});
        const std::string *outer = help;
        // A help name applies to the next word only, so it is cleared once a word has been
        // consumed and put back for the other branches.
        help = nullptr;
        for (int x : n.next) walk(x, nt);
        help = outer;
        binds.pop_back();
        ranks.pop_back();
    }
};

// Privileged mode also offers the Exec commands; every other mode sees its own entries alone.
bool l_visible(CliMode entryMode, CliMode mode) {
    return entryMode == mode || (mode == CliMode::Privileged && entryMode == CliMode::Exec);
}

// Turns a matched node and its word into a handler argument. The word must already have passed
// Walker::test for this node, since parse results are not checked again; t may be null only for a
// constant.
CliBoundParam l_bind(const Node &n, const CliToken *t, const std::string &line) {
    CliBoundParam p;
    p.name = n.text;
    if (n.kind == NodeKind::Const) {
        p.kind = n.constIsStr ? CliBoundParam::Kind::Str : CliBoundParam::Kind::Int;
        p.num = n.constVal;
        p.text = n.constStr;
        return p;
    }
    int64_t v = 0;
    uint32_t ip = 0;
    uint8_t mac[6];
    switch (n.ptype) {
    case PType::Int:
        l_number(t->text, n.lo, n.hi, &v);
        p.kind = CliBoundParam::Kind::Int;
        p.num = v;
        break;
    case PType::Uint:
        l_number(t->text, n.lo, n.hi, &v);
        p.kind = CliBoundParam::Kind::Uint;
        p.num = v;
        break;
    case PType::Line:
        p.kind = CliBoundParam::Kind::Str;
        // Takes the raw input from the word's column onward, so quotes, backslashes and repeated
        // blanks reach the handler as typed.
        p.text = line.substr(t->col);
        break;
    case PType::Ipaddr:
        l_ipv4(t->text, &ip);
        p.kind = CliBoundParam::Kind::Uint;
        p.num = static_cast<int64_t>(__builtin_bswap32(ip));  // network order in memory on this little-endian host
        break;
    case PType::MacBin:
        l_mac(t->text, mac);
        p.kind = CliBoundParam::Kind::Mem;
        // These are six raw bytes that may include zeros, so the string's size must be used and
        // not a terminator.
        p.text.assign(reinterpret_cast<char *>(mac), 6);
        break;
    case PType::Enum: {
        const EnumItem *pick = nullptr;
        for (auto &it : n.items)
            if (l_ieq(t->text, it.word)) pick = &it;
        // Abbreviations are considered only without an exact match. The test has already ensured
        // that just one item fits, so the choice does not depend on item order.
        if (!pick)
            for (auto &it : n.items)
                if (l_iprefix(t->text, it.word)) pick = &it;
        if (pick && pick->hasValue) {
            p.kind = CliBoundParam::Kind::Int;
            p.num = pick->value;
        } else {
            p.kind = CliBoundParam::Kind::Str;
            p.text = pick ? pick->word : t->text;
        }
        break;
    }
    case PType::Conv: {
        int32_t out = 0;
        auto it = g_convs.find(n.conv);
        if (it != g_convs.end()) it->second.fn(t->text.c_str(), &out);
        p.kind = CliBoundParam::Kind::Int;
        p.num = out;
        break;
    }
    default:
        // Word, Text, Ipv4, Mac and matched keywords arrive here and are passed as text, with any
        // quotes already removed by the tokenizer.
        p.kind = CliBoundParam::Kind::Str;
        p.text = t->text;
        break;
    }
    return p;
}

int l_add(CliMode mode, const char *pattern, const char *handler, bool block, CliMode enters, int action,
          const char *help, bool builtin);

// Fills the table with the commands every grammar has. The caller must hold g_lock exclusively.
void l_builtinsLocked() {
    if (g_builtinsDone) return;
    g_builtinsDone = true;
    struct A {
        CliMode m;
        const char *p;
        CliAction a;
        const char *h;
    };
    static const A actions[] = {
        {CliMode::Exec, "enable", CLI_ENABLE, "Turn on privileged commands"},
        {CliMode::Exec, "exit", CLI_LOGOUT, "Exit from the EXEC"},
        {CliMode::Exec, "quit", CLI_LOGOUT, "Exit from the EXEC"},
        {CliMode::Exec, "logout", CLI_LOGOUT, "Exit from the EXEC"},
        {CliMode::Privileged, "disable", CLI_DISABLE, "Turn off privileged commands"},
        {CliMode::Privileged, "configure [terminal]", CLI_CONFIGURE, "Enter configuration mode"},
        {CliMode::Config, "exit", CLI_EXIT, "Exit from configure mode"},
        {CliMode::Config, "end", CLI_END, "Exit to privileged mode"},
        {CliMode::Radio, "exit", CLI_EXIT, "Exit from the interface"},
        {CliMode::Radio, "end", CLI_END, "Exit to privileged mode"},
        {CliMode::Ssid, "exit", CLI_EXIT, "Exit from the SSID"},
        {CliMode::Ssid, "end", CLI_END, "Exit to privileged mode"},
        {CliMode::LineConsole, "exit", CLI_EXIT, "Exit from this mode"},
        {CliMode::LineConsole, "end", CLI_END, "Exit to privileged mode"},
        {CliMode::LineVty, "exit", CLI_EXIT, "Exit from this mode"},
        {CliMode::LineVty, "end", CLI_END, "Exit to privileged mode"},
    };
    for (auto &a : actions) l_add(a.m, a.p, nullptr, false, CliMode::Config, a.a, a.h, true);
    // The port's type is a converter, so this command matches nothing until a converter of that
    // name has been registered.
    l_add(CliMode::Config, "interface dot11radio {radioPort:dot11radio}", nullptr, true, CliMode::Radio, CLI_CALL,
          "Radio interface configuration", true);
    l_add(CliMode::Privileged, "show running-config", "cli_show_running_config", false, CliMode::Config, CLI_CALL,
          "Current operating configuration", true);
    l_add(CliMode::Privileged, "write [memory]", "cli_save_running_config", false, CliMode::Config, CLI_CALL,
          "Save the running configuration", true);
    l_add(CliMode::Privileged, "copy running-config startup-config", "cli_save_running_config", false,
          CliMode::Config, CLI_CALL, "Save the running configuration", true);
}

int l_add(CliMode mode, const char *pattern, const char *handler, bool block, CliMode enters, int action,
          const char *help, bool builtin) {
    // Adds one entry; the caller must hold g_lock exclusively. Nothing is stored until the pattern
    // has compiled, so a bad pattern returns -1 and leaves the table as it was.
    if (!pattern) return -1;
    std::string h = handler ? handler : "";
    // Registering the same mode, pattern and handler again succeeds without effect, and a
    // different help text or target mode is ignored. The same pattern with another handler is a
    // separate entry, and lines matching both tie as ambiguous.
    for (auto &e : g_entries)
        if (e.mode == mode && e.pattern == pattern && e.handler == h) return 0;
    Entry e;
    e.mode = mode;
    e.pattern = pattern;
    e.handler = h;
    e.help = help ? help : "";
    e.block = block;
    e.enters = enters;
    e.action = action;
    e.builtin = builtin;
    std::string err;
    if (!l_compile(e.pattern, e.nodes, err)) {
        std::fprintf(stderr, "cli grammar: \"%s\": %s\n", pattern, err.c_str());
        return -1;
    }
    l_firstWords(e);
    for (auto &n : e.nodes)
        if (n.kind == NodeKind::Param || n.kind == NodeKind::Const) e.paramNames.insert(n.text);
    // The index the entry will have once it is pushed below. The mode index stores this number, so
    // entries must not be reordered or removed singly.
    const int idx = static_cast<int>(g_entries.size());
    const size_t m = static_cast<size_t>(e.mode);
    if (g_index.size() <= m) g_index.resize(m + 1);
    if (e.firstWords.empty()) g_index[m].anyFirst.push_back(idx);
    for (const std::string &w : e.firstWords) {
        std::string key;
        for (char c : w) key += l_lc(c);
        std::vector<int> &list = g_index[m].byWord[key];
        // One pattern can list a keyword twice, as in "(show a|show b)". Indexes only grow, so
        // comparing with the last one is enough to avoid a duplicate.
        if (list.empty() || list.back() != idx) list.push_back(idx);
    }
    g_entries.push_back(std::move(e));
    return 0;
}

// Must be called before the caller takes g_lock, because it locks by itself. The common case needs
// just a shared lock; l_builtinsLocked checks the flag again, since another thread may have filled
// the table between the two locks.
void l_ensure() {
    {
        std::shared_lock lk(g_lock);
        if (g_builtinsDone) return;
    }
    std::unique_lock lk(g_lock);
    l_builtinsLocked();
}

std::string l_paramLabel(const Node &n) {
    switch (n.ptype) {
    case PType::Int:
    case PType::Uint:
        // An unrestricted number gets a generic label. A restricted one shows its bounds, so
        // int(1-14) is labelled <1-14>.
        if (n.lo == (n.ptype == PType::Int ? INT32_MIN : 0) && n.hi == (n.ptype == PType::Int ? INT32_MAX : UINT32_MAX))
            return n.ptype == PType::Int ? "<INT>" : "<UINT>";
        return "<" + std::to_string(n.lo) + "-" + std::to_string(n.hi) + ">";
    case PType::Word: return "WORD";
    case PType::Text: return "TEXT";
    case PType::Line: return "LINE";
    case PType::Ipv4:
    case PType::Ipaddr: return "A.B.C.D";
    case PType::Mac:
    case PType::MacBin: return "H:H:H:H:H:H";
    case PType::Conv: {
        auto it = g_convs.find(n.conv);
        return it != g_convs.end() && !it->second.help.empty() ? it->second.help : "<" + n.conv + ">";
    }
    default: return "";
    }
}

// A parameter's name as words: "sntpServer" and "lan_value" become
// "sntp server" and "lan value".
std::string l_words(const std::string &name) {
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        char c = name[i];
        if (c == '_' || c == '-') c = ' ';
        // A blank is put in only where a capital follows a small letter, so a run of capitals
        // stays together: "MACAddr" becomes "macaddr".
        if (std::isupper(static_cast<unsigned char>(c)) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])))
            out += ' ';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// What a parameter takes, then what it is.
std::string l_paramHelp(const Node &n) {
    std::string form;
    const std::string len = n.maxLen == SIZE_MAX ? "" : " of up to " + std::to_string(n.maxLen) + " characters";
    switch (n.ptype) {
    case PType::Int:
    case PType::Uint: form = "a number"; break;
    case PType::Word: form = "a word" + len; break;
    case PType::Text: form = "a text" + len + " (quoted when it has blanks)"; break;
    case PType::Line: form = "the rest of the line"; break;
    case PType::Ipv4:
    case PType::Ipaddr: form = "an IPv4 address"; break;
    case PType::Mac:
    case PType::MacBin: form = "a MAC address"; break;
    default: form = "a value"; break;
    }
    return form + ": " + l_words(n.text);
}

// Candidates of the next word after the complete words of partial.
bool l_candidates(CliMode mode, const std::string &partial, std::vector<CliToken> &toks, std::string &last,
                  std::vector<Candidate> &cands, bool &canEnd) {
    // Requires g_lock to be held. Returns false on broken quoting, in which case no candidates
    // were collected.
    size_t errCol;
    if (cli_tokenize(partial, toks, &errCol) != 0) return false;
    // Without a trailing blank the last word is still being typed, so it is split off and left for
    // the caller to filter by. "show ru" walks with "show" alone and leaves "ru" in last; "show "
    // walks with "show" and leaves last empty.
    bool endsBlank = partial.empty() || std::isspace(static_cast<unsigned char>(partial.back()));
    if (!endsBlank && !toks.empty()) {
        last = toks.back().text;
        toks.pop_back();
    }
    canEnd = false;
    for (size_t i = 0; i < g_entries.size(); i++) {
        const Entry &e = g_entries[i];
        if (!l_visible(e.mode, mode)) continue;
        Walker w{toks, partial};
        w.e = &e;
        w.entryIdx = static_cast<int>(i);
        w.collect = &cands;
        w.walk(0, 0);
    }
    // The words typed so far read as the line would be matched: "channel"
    // typed whole is not also the start of "channel-width".
    std::vector<uint8_t> best;
    // Candidates carry the ranks of the words before them, so the greatest vector marks the best
    // reading of those words, and only candidates with that reading survive.
    for (auto &c : cands) best = std::max(best, c.ranks);
    // The rank test comes first so that a weaker reading cannot set canEnd. End candidates name no
    // next word, so they are turned into that flag and dropped.
    std::erase_if(cands, [&](const Candidate &c) {
        if (c.ranks != best) return true;
        if (c.node < 0) canEnd = true;
        return c.node < 0;
    });
    return true;
}

// Pads the word to 24 columns and removes trailing blanks when there is no help text. A row longer
// than the buffer is cut off.
std::string l_row(const std::string &word, const std::string &help) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "  %-24s %s", word.c_str(), help.c_str());
    std::string s = buf;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Help of the common command words; a module may add its own.
std::map<std::string, std::string> g_keywordHelp = {
    {"show", "Show running system information"},
    {"no", "Negate a command or set its defaults"},
    {"debug", "Debugging functions"},
    {"clear", "Reset functions"},
    {"copy", "Copy from one file to another"},
};

// A keyword shared by several commands: its registered help, else the words
// that may follow it.
std::string l_groupHelp(CliMode mode, const std::string &word, const std::string &before) {
    // The registered texts describe a word at the start of a line, so they are used only when
    // nothing but blanks precedes it.
    if (before.find_first_not_of(" \t") == std::string::npos) {
        auto it = g_keywordHelp.find(word);
        if (it != g_keywordHelp.end()) return it->second;
    }
    std::vector<CliToken> toks;
    std::string last;
    std::vector<Candidate> cands;
    bool canEnd = false;
    std::vector<std::string> next;
    // Asks for the candidates as if the word had been typed in full and followed by a blank. The
    // caller already holds g_lock, so none is taken here.
    if (!l_candidates(mode, before + word + " ", toks, last, cands, canEnd)) return "";
    for (auto &c : cands) {
        const Node &n = g_entries[static_cast<size_t>(c.entry)].nodes[static_cast<size_t>(c.node)];
        std::string w = n.kind == NodeKind::Keyword ? n.text : l_paramLabel(n);
        // l_paramLabel gives nothing for an enum, so its first item stands for it. Generic labels
        // are replaced by the parameter's name on the next line, so sntpServer shows as <sntp
        // server>.
        if (n.kind == NodeKind::Param && n.ptype == PType::Enum) w = n.items.front().word;
        if (w == "TEXT" || w == "WORD" || w == "LINE" || w == "<INT>" || w == "<UINT>") w = "<" + l_words(n.text) + ">";
        if (!w.empty() && std::find(next.begin(), next.end(), w) == next.end()) next.push_back(w);
    }
    std::sort(next.begin(), next.end());
    std::string out;
    for (auto &w : next) {
        // Keeps the list short enough for one help row and marks that words were left out.
        if (out.size() + w.size() > 48) return out + ", ...";
        out += (out.empty() ? "" : ", ") + w;
    }
    return out;
}

}  // namespace

// Splits a line at blanks and tabs. Returns -1 for an unclosed quote or for text touching a
// closing quote, with errCol at the opening quote. A quote inside a bare word is an ordinary
// character, and an empty pair of quotes yields an empty token.
int cli_tokenize(const std::string &line, std::vector<CliToken> &out, size_t *errCol) {
    out.clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= n) break;
        CliToken t;
        t.col = i;
        if (line[i] == '"') {
            t.quoted = true;
            i++;
            bool closed = false;
            while (i < n) {
                char c = line[i];
                // A backslash takes the next character literally, which lets a quoted word contain
                // quotes. Outside quotes it has no special meaning.
                if (c == '\\' && i + 1 < n) {
                    t.text += line[i + 1];
                    i += 2;
                } else if (c == '"') {
                    closed = true;
                    i++;
                    break;
                } else {
                    t.text += c;
                    i++;
                }
            }
            if (!closed || (i < n && line[i] != ' ' && line[i] != '\t')) {
                if (errCol) *errCol = t.col;
                return -1;
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t') t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return 0;
}

// Registers a command that calls a handler, so an empty handler name is refused. Returns 0 on
// success or for a repeat, -1 otherwise.
int cli_grammar_add(CliMode mode, const char *pattern, const char *handler, const char *help) {
    l_ensure();
    if (!handler || !*handler) return -1;
    std::unique_lock lk(g_lock);
    return l_add(mode, pattern, handler, false, CliMode::Config, CLI_CALL, help, false);
}

int cli_grammar_add_block(CliMode mode, const char *pattern, const char *handler, CliMode enters, const char *help) {
    l_ensure();
    std::unique_lock lk(g_lock);
    // The target must exist already, so a module's mode has to be added before the block that
    // enters it. Exec, Privileged and Config are not accepted as targets.
    if (static_cast<size_t>(enters) >= g_modes.size() || enters < CliMode::Radio) return -1;
    return l_add(mode, pattern, handler, true, enters, CLI_CALL, help, false);
}

int cli_grammar_add_action(CliMode mode, const char *pattern, CliAction action, const char *help) {
    l_ensure();
    std::unique_lock lk(g_lock);
    return l_add(mode, pattern, nullptr, false, CliMode::Config, action, help, false);
}

CliMode cli_grammar_mode_add(const char *name, const char *prompt) {
    l_ensure();
    std::unique_lock lk(g_lock);
    // Adding a known name again returns the existing mode and leaves its prompt unchanged, so
    // several callers can share one mode.
    for (size_t i = 0; i < g_modes.size(); i++)
        if (g_modes[i].name == name) return static_cast<CliMode>(i);
    g_modes.push_back({name ? name : "", prompt ? prompt : ""});
    CliMode m = static_cast<CliMode>(g_modes.size() - 1);
    l_add(m, "exit", nullptr, false, CliMode::Config, CLI_EXIT, "Exit from this mode", true);
    l_add(m, "end", nullptr, false, CliMode::Config, CLI_END, "Exit to privileged mode", true);
    return m;
}

int cli_grammar_converter(const char *type, CliConverter fn, const char *help) {
    l_ensure();
    if (!type || !*type || !fn) return -1;
    std::unique_lock lk(g_lock);
    // A second registration under the same name replaces the first, and existing patterns use it
    // from then on, because they look converters up by name.
    g_convs[type] = {fn, help ? help : ""};
    return 0;
}

// Drops all added commands, modes and converters and restores the built-in commands under one
// exclusive lock, so no other thread sees an empty table. Entry and mode numbers obtained earlier
// no longer hold afterwards.
void cli_grammar_clear() {
    std::unique_lock lk(g_lock);
    g_entries.clear();
    g_index.clear();
    g_convs.clear();
    g_modes.resize(kFixedModes);
    g_builtinsDone = false;
    l_builtinsLocked();
}

std::string cli_grammar_mode_prompt(CliMode mode) {
    std::shared_lock lk(g_lock);
    size_t i = static_cast<size_t>(mode);
    return i < g_modes.size() ? g_modes[i].prompt : "";
}

namespace {
CliEntryInfo l_info(const Entry &e) { return {e.mode, e.pattern, e.handler, e.help, e.block, e.enters, e.action, e.builtin}; }
}  // namespace

CliEntryInfo cli_grammar_entry(int entry) {
    std::shared_lock lk(g_lock);
    // Returns a copy, so the caller needs no lock to use it. A number outside the table, negative
    // ones included, throws std::out_of_range.
    return l_info(g_entries.at(static_cast<size_t>(entry)));
}

std::vector<CliEntryInfo> cli_grammar_entries() {
    l_ensure();
    std::shared_lock lk(g_lock);
    std::vector<CliEntryInfo> out;
    out.reserve(g_entries.size());
    for (const Entry &e : g_entries) out.push_back(l_info(e));
    return out;
}

CliMatch cli_grammar_match(CliMode mode, const std::string &line) {
    l_ensure();
    CliMatch m;
    std::vector<CliToken> toks;
    size_t errCol = 0;
    if (cli_tokenize(line, toks, &errCol) != 0) {
        m.status = CliMatchStatus::BadQuote;
        m.errCol = errCol;
        return m;
    }
    // A blank line returns the default-constructed result and consults no entries.
    if (toks.empty()) return m;
    std::shared_lock lk(g_lock);
    std::vector<uint8_t> bestRanks;
    std::vector<std::pair<int, std::vector<Binding>>> best;
    size_t farthest = 0;
    bool incomplete = false;
    // The entries of the visible modes that may start with the first word,
    // in table order (ties between equal matches then resolve as a walk of
    // the whole table would).
    std::vector<int> cands;
    std::string first;
    for (char c : toks[0].text) first += l_lc(c);
    for (size_t md = 0; md < g_index.size(); md++) {
        if (!l_visible(static_cast<CliMode>(md), mode)) continue;
        const ModeIndex &mi = g_index[md];
        cands.insert(cands.end(), mi.anyFirst.begin(), mi.anyFirst.end());
        // Keywords refuse quoted words, so only entries that may start with a value remain.
        if (toks[0].quoted) continue;
        // The run of keys beginning with the typed text holds every keyword it can abbreviate:
        // "sh" reaches both "show" and "shutdown". The keys are lower case, as first is.
        for (auto it = mi.byWord.lower_bound(first);
             it != mi.byWord.end() && it->first.compare(0, first.size(), first) == 0; ++it)
            cands.insert(cands.end(), it->second.begin(), it->second.end());
    }
    std::sort(cands.begin(), cands.end());
    // An entry is listed twice when two of its first keywords share the typed prefix, and walking
    // it twice would make it tie with itself.
    cands.erase(std::unique(cands.begin(), cands.end()), cands.end());
    Walker w{toks, line};  // one for all entries: its lists keep their room
    for (int i : cands) {
        const Entry &e = g_entries[static_cast<size_t>(i)];
        if (!l_secondWordFits(e, toks)) {
            // Entries with second words come only from the keyword lists, never from anyFirst,
            // which is why one word can be counted without a walk.
            farthest = std::max<size_t>(farthest, 1);  // its first word matched
            continue;
        }
        w.e = &e;
        w.entryIdx = i;
        // The results must be cleared for each entry, and steps too, or the limit would be shared
        // by the whole table. The path vectors need no clearing, since the walk empties them
        // itself.
        w.best.clear();
        w.bestRanks.clear();
        w.farthest = 0;
        w.incomplete = false;
        w.steps = 0;
        w.walk(0, 0);
        farthest = std::max(farthest, w.farthest);
        if (w.incomplete && w.farthest == toks.size()) incomplete = true;
        if (w.best.empty()) continue;
        if (best.empty() || w.bestRanks > bestRanks) {
            bestRanks = w.bestRanks;
            best = w.best;
        } else if (w.bestRanks == bestRanks) {
            // Equal ranks from different entries are collected instead of picking one; more than
            // one at the end means the line is ambiguous.
            best.insert(best.end(), w.best.begin(), w.best.end());
        }
    }
    if (best.empty()) {
        // A line that could go on is reported as incomplete even if other entries rejected it.
        if (incomplete) {
            m.status = CliMatchStatus::Incomplete;
        } else {
            m.status = CliMatchStatus::Invalid;
            // The number of words matched is also the index of the first word that did not fit. If
            // "show" matched and "bogus" did not in "show bogus", the count is 1 and the column is
            // 5. The minimum keeps the index inside the list.
            m.errCol = toks[std::min(farthest, toks.size() - 1)].col;
        }
        return m;
    }
    if (best.size() > 1) {
        m.status = CliMatchStatus::Ambiguous;
        return m;
    }
    m.status = CliMatchStatus::Ok;
    m.entry = best[0].first;
    const Entry &e = g_entries[static_cast<size_t>(m.entry)];
    // A keyword spelled like one of the command's parameters ("show ssid
    // [{ssid:text}]") never stands for that parameter's value.
    for (auto &b : best[0].second) {
        const Node &n = e.nodes[static_cast<size_t>(b.node)];
        if (n.kind == NodeKind::Keyword && e.paramNames.count(n.text)) continue;
        // Matched keywords are passed as parameters as well, named by their full spelling and
        // holding the text as typed, so "sh" for "show" arrives as name "show" with text "sh".
        m.params.push_back(l_bind(n, b.tok >= 0 ? &toks[static_cast<size_t>(b.tok)] : nullptr, line));
    }
    return m;
}

CliHelp cli_grammar_help_of(CliMode mode, const std::string &partial) {
    l_ensure();
    std::shared_lock lk(g_lock);
    std::vector<CliToken> toks;
    std::string last;
    std::vector<Candidate> cands;
    bool canEnd;
    CliHelp out;
    if (!l_candidates(mode, partial, toks, last, cands, canEnd)) return out;
    // Finds the text in front of the word being typed, for l_groupHelp to extend. "show ru" gives
    // "show " with its blank, a single unfinished word gives an empty string, and a line ending in
    // a blank is used whole.
    const size_t cut = last.empty() ? partial.size() : partial.find_last_of(" \t");
    const std::string before = cut == std::string::npos ? "" : partial.substr(0, last.empty() ? cut : cut + 1);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    auto addRow = [](Rows &rows, const std::string &word, const std::string &help) {
        // Several commands can offer the same next word; the first row for it is kept.
        for (auto &r : rows)
            if (r.first == word) return;
        rows.emplace_back(word, help);
    };
    // A keyword that starts several commands: its own help, else the words
    // that may follow it (one command's help would mislead).
    std::map<std::string, std::set<std::string>> keywordHelps;
    for (auto &c : cands) {
        const Entry &e = g_entries[static_cast<size_t>(c.entry)];
        const Node &n = e.nodes[static_cast<size_t>(c.node)];
        // A set is used so that commands sharing one help text still count as one, and that text
        // is then shown directly.
        if (n.kind == NodeKind::Keyword) keywordHelps[n.text].insert(e.help);
    }
    Rows rows;
    std::vector<Rows> callRows;
    for (auto &c : cands) {
        const Entry &e = g_entries[static_cast<size_t>(c.entry)];
        const Node &n = e.nodes[static_cast<size_t>(c.node)];
        Rows *to = &rows;
        // Help handlers are used only while no part of the next word is typed. Otherwise the
        // candidates become plain rows that can be filtered by prefix.
        if (c.help && last.empty()) {
            // The word's help is what its handler prints; the grammar's rows
            // stand in where the handler is not there.
            size_t k = 0;
            while (k < out.calls.size() && out.calls[k].handler != *c.help) k++;
            if (k == out.calls.size()) {
                CliHelpCall call;
                call.handler = *c.help;
                for (auto &b : c.binds) {
                    const Node &bn = e.nodes[static_cast<size_t>(b.node)];
                    // Unlike a matched command, a help call gets only parameters and constants,
                    // not the keywords before them.
                    if (bn.kind == NodeKind::Param || bn.kind == NodeKind::Const)
                        call.params.push_back(l_bind(bn, b.tok >= 0 ? &toks[static_cast<size_t>(b.tok)] : nullptr, partial));
                }
                out.calls.push_back(std::move(call));
                callRows.emplace_back();
            }
            to = &callRows[k];
        }
        if (n.kind == NodeKind::Keyword) {
            if (!l_iprefix(last, n.text) && !last.empty()) continue;
            const auto &helps = keywordHelps[n.text];
            addRow(*to, n.text, helps.size() == 1 ? e.help : l_groupHelp(mode, n.text, before));
        } else if (n.ptype == PType::Enum) {
            for (auto &it : n.items)
                if (last.empty() || l_iprefix(last, it.word)) addRow(*to, it.word, l_words(n.text));
        } else if (last.empty()) {
            addRow(*to, l_paramLabel(n), l_paramHelp(n));
        }
    }
    std::sort(rows.begin(), rows.end());
    // Added after sorting so that it stays last; cli_grammar_help relies on finding it there.
    if (canEnd && last.empty()) rows.emplace_back("<cr>", "");
    for (auto &r : rows) out.rows.push_back(l_row(r.first, r.second));
    for (size_t k = 0; k < callRows.size(); k++)
        for (auto &r : callRows[k]) out.calls[k].rows.push_back(l_row(r.first, r.second));
    return out;
}

std::vector<std::string> cli_grammar_help(CliMode mode, const std::string &partial) {
    CliHelp h = cli_grammar_help_of(mode, partial);
    // Recognises the end-of-line row by its start, including the two blanks that l_row puts in
    // front.
    const bool canEnd = !h.rows.empty() && h.rows.back().rfind("  <cr>", 0) == 0;
    std::vector<std::string> out(h.rows.begin(), h.rows.end() - (canEnd ? 1 : 0));
    for (auto &c : h.calls) out.insert(out.end(), c.rows.begin(), c.rows.end());
    // The rows of all help calls are merged with the plain ones, so sorting and removing
    // duplicates is done again here. The end-of-line row is kept out of this and appended last.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (canEnd) out.push_back(h.rows.back());
    return out;
}

std::vector<std::string> cli_grammar_complete(CliMode mode, const std::string &partial) {
    // Offers only words that can be typed literally, keywords and enum items; other values have
    // nothing to complete. Broken quoting gives an empty list.
    l_ensure();
    std::shared_lock lk(g_lock);
    std::vector<CliToken> toks;
    std::string last;
    std::vector<Candidate> cands;
    bool canEnd;
    std::vector<std::string> out;
    if (!l_candidates(mode, partial, toks, last, cands, canEnd)) return out;
    auto add = [&out](const std::string &w) {
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    };
    for (auto &c : cands) {
        const Node &n = g_entries[static_cast<size_t>(c.entry)].nodes[static_cast<size_t>(c.node)];
        if (n.kind == NodeKind::Keyword && l_iprefix(last, n.text)) add(n.text);
        // An empty word is no prefix for l_iprefix, so the case where nothing is typed yet needs
        // its own test.
        if (n.kind == NodeKind::Keyword && last.empty()) add(n.text);
        if (n.kind == NodeKind::Param && n.ptype == PType::Enum)
            for (auto &it : n.items)
                if (last.empty() || l_iprefix(last, it.word)) add(it.word);
    }
    std::sort(out.begin(), out.end());
    return out;
}
