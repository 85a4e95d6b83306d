// AmigaDOS wildcard patterns: ParsePattern compiles them to tokens, MatchPattern runs them as an automaton.
//
// Grammar (a pattern must match the whole text; matching is case-sensitive):
//   alternatives := sequence ('|' sequence)*
//   sequence     := item*
//   item         := '?'            any one character
//                 | '*'            any text, as "#?" (the system's wild-star option, always on)
//                 | '#' item       zero or more repetitions of the item
//                 | '~' item       any text that the item does not match
//                 | '(' alternatives ')'
//                 | '[' '~'? (char | char '-' char)+ ']'   a class; '~' negates it
//                 | '%'            the empty text
//                 | '\'' char      the character itself
//                 | char
//
// The compiled form is one byte per token, NUL-terminated: the token codes below, a literal byte
// as itself when it is at least FIRST_PLAIN_BYTE, else TOKEN_LITERAL and the byte. One pattern
// character thus takes at most two bytes, which is what the documented buffer size allows for.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace {

enum class TokenKind : uint8_t { Literal, Any, Repeat, Not, Open, Alternative, Close, Class, ClassNot, ClassEnd, Range, Empty };

struct Token {
    TokenKind kind;
    unsigned char ch = 0;
};

constexpr unsigned char TOKEN_ANY = 0x01;
constexpr unsigned char TOKEN_REPEAT = 0x02;
constexpr unsigned char TOKEN_NOT = 0x03;
constexpr unsigned char TOKEN_OPEN = 0x04;
constexpr unsigned char TOKEN_ALTERNATIVE = 0x05;
constexpr unsigned char TOKEN_CLOSE = 0x06;
constexpr unsigned char TOKEN_CLASS = 0x07;
constexpr unsigned char TOKEN_CLASS_NOT = 0x08;
constexpr unsigned char TOKEN_CLASS_END = 0x09;
constexpr unsigned char TOKEN_RANGE = 0x0a;
constexpr unsigned char TOKEN_EMPTY = 0x0b;
constexpr unsigned char TOKEN_LITERAL = 0x0c;
constexpr unsigned char FIRST_PLAIN_BYTE = 0x10;

// Deeper nesting than any sensible pattern; it bounds the recursion of the parser and the matcher.
constexpr int MAX_NESTING = 64;

std::optional<std::vector<Token>> tokenizeSource(const unsigned char* p) {
    std::vector<Token> tokens;
    bool inClass = false;
    bool rangeMayStart = false;  // a '-' after a single class character starts a range
    while (*p != '\0') {
        unsigned char c = *p++;
        if (inClass) {
            if (c == ']') {
                tokens.push_back({TokenKind::ClassEnd});
                inClass = false;
            } else if (c == '-' && rangeMayStart && *p != '\0' && *p != ']') {
                tokens.push_back({TokenKind::Range});
                rangeMayStart = false;
            } else {
                if (c == '\'') {
                    if (*p == '\0') return std::nullopt;
                    c = *p++;
                }
                rangeMayStart = tokens.back().kind != TokenKind::Range;
                tokens.push_back({TokenKind::Literal, c});
            }
            continue;
        }
        switch (c) {
            case '?': tokens.push_back({TokenKind::Any}); break;
            case '*':
                tokens.push_back({TokenKind::Repeat});
                tokens.push_back({TokenKind::Any});
                break;
            case '#': tokens.push_back({TokenKind::Repeat}); break;
            case '~': tokens.push_back({TokenKind::Not}); break;
            case '(': tokens.push_back({TokenKind::Open}); break;
            case '|': tokens.push_back({TokenKind::Alternative}); break;
            case ')': tokens.push_back({TokenKind::Close}); break;
            case '%': tokens.push_back({TokenKind::Empty}); break;
            case '[':
                if (*p == '~') {
                    ++p;
                    tokens.push_back({TokenKind::ClassNot});
                } else {
                    tokens.push_back({TokenKind::Class});
                }
                inClass = true;
                rangeMayStart = false;
                break;
            case '\'':
                if (*p == '\0') return std::nullopt;
                tokens.push_back({TokenKind::Literal, *p++});
                break;
            default: tokens.push_back({TokenKind::Literal, c}); break;
        }
    }
    if (inClass) return std::nullopt;
    return tokens;
}

std::optional<std::vector<Token>> decodeCompiled(const unsigned char* p) {
    static const TokenKind kinds[] = {TokenKind::Any,   TokenKind::Repeat,   TokenKind::Not,      TokenKind::Open,
                                      TokenKind::Alternative, TokenKind::Close, TokenKind::Class, TokenKind::ClassNot,
                                      TokenKind::ClassEnd, TokenKind::Range, TokenKind::Empty};
    std::vector<Token> tokens;
    for (; *p != '\0'; ++p) {
        if (*p >= FIRST_PLAIN_BYTE) {
            tokens.push_back({TokenKind::Literal, *p});
        } else if (*p == TOKEN_LITERAL) {
            if (p[1] == '\0') return std::nullopt;
            tokens.push_back({TokenKind::Literal, *++p});
        } else if (*p >= TOKEN_ANY && *p <= TOKEN_EMPTY) {
            tokens.push_back({kinds[*p - TOKEN_ANY]});
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

unsigned char tokenCode(TokenKind kind) {
    switch (kind) {
        case TokenKind::Any: return TOKEN_ANY;
        case TokenKind::Repeat: return TOKEN_REPEAT;
        case TokenKind::Not: return TOKEN_NOT;
        case TokenKind::Open: return TOKEN_OPEN;
        case TokenKind::Alternative: return TOKEN_ALTERNATIVE;
        case TokenKind::Close: return TOKEN_CLOSE;
        case TokenKind::Class: return TOKEN_CLASS;
        case TokenKind::ClassNot: return TOKEN_CLASS_NOT;
        case TokenKind::ClassEnd: return TOKEN_CLASS_END;
        case TokenKind::Range: return TOKEN_RANGE;
        case TokenKind::Empty: return TOKEN_EMPTY;
        case TokenKind::Literal: break;
    }
    return TOKEN_LITERAL;
}

std::vector<unsigned char> encodeTokens(const std::vector<Token>& tokens) {
    std::vector<unsigned char> bytes;
    for (const Token& token : tokens) {
        if (token.kind != TokenKind::Literal) {
            bytes.push_back(tokenCode(token.kind));
        } else {
            if (token.ch < FIRST_PLAIN_BYTE) bytes.push_back(TOKEN_LITERAL);
            bytes.push_back(token.ch);
        }
    }
    bytes.push_back('\0');
    return bytes;
}

// ---- The automaton ---------------------------------------------------------------------------

struct State {
    enum Op : uint8_t { Char, Any, Class, Split, Jump, Negate, Accept };
    Op op = Jump;
    unsigned char ch = 0;
    int out = -1;
    int out1 = -1;  // the second branch of a Split
    int classIndex = -1;
    int sub = -1;  // the start of a Negate's own automaton, which ends in its own Accept
};

struct Automaton {
    std::vector<State> states;
    std::vector<std::bitset<256>> classes;
    int start = -1;
};

// Thompson's construction over the token list; any token out of place makes the pattern malformed.
class Builder {
public:
    Builder(const std::vector<Token>& tokens, Automaton& automaton) : tokens_(tokens), automaton_(automaton) {}

    bool build() {
        std::optional<Fragment> whole = alternatives(0);
        if (!whole || position_ != tokens_.size()) return false;
        patch(whole->holes, add({State::Accept}));
        automaton_.start = whole->start;
        return true;
    }

private:
    struct Hole {
        int state;
        bool second;
    };
    struct Fragment {
        int start;
        std::vector<Hole> holes;
    };

    bool atKind(TokenKind kind) const { return position_ < tokens_.size() && tokens_[position_].kind == kind; }

    int add(State state) {
        automaton_.states.push_back(state);
        return static_cast<int>(automaton_.states.size()) - 1;
    }

    void patch(const std::vector<Hole>& holes, int target) {
        for (const Hole& hole : holes) (hole.second ? automaton_.states[hole.state].out1 : automaton_.states[hole.state].out) = target;
    }

    Fragment single(State state) {
        int index = add(state);
        return {index, {{index, false}}};
    }

    std::optional<Fragment> alternatives(int depth) {
        std::optional<Fragment> result = sequence(depth);
        while (result && atKind(TokenKind::Alternative)) {
            ++position_;
            std::optional<Fragment> other = sequence(depth);
            if (!other) return std::nullopt;
            State split{State::Split};
            split.out = result->start;
            split.out1 = other->start;
            result->start = add(split);
            result->holes.insert(result->holes.end(), other->holes.begin(), other->holes.end());
        }
        return result;
    }

    std::optional<Fragment> sequence(int depth) {
        std::optional<Fragment> result;
        while (position_ < tokens_.size() && !atKind(TokenKind::Alternative) && !atKind(TokenKind::Close)) {
            std::optional<Fragment> next = item(depth);
            if (!next) return std::nullopt;
            if (!result) {
                result = std::move(next);
            } else {
                patch(result->holes, next->start);
                result->holes = std::move(next->holes);
            }
        }
        if (!result) result = single({State::Jump});
        return result;
    }

    std::optional<Fragment> item(int depth) {
        if (depth > MAX_NESTING || position_ >= tokens_.size()) return std::nullopt;
        const Token token = tokens_[position_++];
        switch (token.kind) {
            case TokenKind::Literal: {
                State state{State::Char};
                state.ch = token.ch;
                return single(state);
            }
            case TokenKind::Any: return single({State::Any});
            case TokenKind::Empty: return single({State::Jump});
            case TokenKind::Repeat: {
                std::optional<Fragment> repeated = item(depth + 1);
                if (!repeated) return std::nullopt;
                State split{State::Split};
                split.out = repeated->start;
                int loop = add(split);
                patch(repeated->holes, loop);
                return Fragment{loop, {{loop, true}}};
            }
            case TokenKind::Not: {
                std::optional<Fragment> negated = item(depth + 1);
                if (!negated) return std::nullopt;
                patch(negated->holes, add({State::Accept}));
                State negate{State::Negate};
                negate.sub = negated->start;
                return single(negate);
            }
            case TokenKind::Open: {
                std::optional<Fragment> inner = alternatives(depth + 1);
                if (!inner || !atKind(TokenKind::Close)) return std::nullopt;
                ++position_;
                return inner;
            }
            case TokenKind::Class:
            case TokenKind::ClassNot: return characterClass(token.kind == TokenKind::ClassNot);
            default: return std::nullopt;
        }
    }

    std::optional<Fragment> characterClass(bool negated) {
        std::bitset<256> members;
        bool any = false;
        while (atKind(TokenKind::Literal)) {
            unsigned char low = tokens_[position_++].ch;
            unsigned char high = low;
            if (atKind(TokenKind::Range)) {
                ++position_;
                if (!atKind(TokenKind::Literal)) return std::nullopt;
                high = tokens_[position_++].ch;
                if (high < low) return std::nullopt;
            }
            for (unsigned c = low; c <= high; ++c) members.set(c);
            any = true;
        }
        if (!any || !atKind(TokenKind::ClassEnd)) return std::nullopt;
        ++position_;
        if (negated) members.flip();
        automaton_.classes.push_back(members);
        State state{State::Class};
        state.classIndex = static_cast<int>(automaton_.classes.size()) - 1;
        return single(state);
    }

    const std::vector<Token>& tokens_;
    Automaton& automaton_;
    size_t position_ = 0;
};

// Runs the automaton over the text position by position with one set of states each, so the work is
// linear in the text for every pattern without '~'; a negation asks where its own automaton ends.
class Matcher {
public:
    Matcher(const Automaton& automaton, const unsigned char* text)
        : automaton_(automaton), text_(text), length_(std::strlen(reinterpret_cast<const char*>(text))) {}

    bool matchesWhole() {
        std::vector<bool> ends = endsFrom(automaton_.start, 0);
        return ends.size() > length_ && ends[length_];
    }

private:
    // Where the automaton entered at start, at text offset from, reaches an Accept: index k stands for
    // offset from + k, and offsets past the end of the result are not reached.
    std::vector<bool> endsFrom(int start, size_t from) {
        const size_t span = length_ - from + 1;
        const size_t words = (automaton_.states.size() + 63) / 64;
        // Rows are added as states reach them, so a run that dies early costs little on a long text.
        std::vector<uint64_t> active;
        std::vector<bool> ends;
        std::vector<int> work;
        size_t furthest = 0;

        auto mark = [&](size_t row, int state) {
            if (active.size() < (row + 1) * words) active.resize(std::max((row + 1) * words, active.size() * 2), 0);
            uint64_t& word = active[row * words + static_cast<size_t>(state) / 64];
            const uint64_t bit = uint64_t{1} << (state % 64);
            if (word & bit) return false;
            word |= bit;
            furthest = std::max(furthest, row);
            return true;
        };

        mark(0, start);
        for (size_t row = 0; row <= furthest; ++row) {
            for (size_t w = 0; w < words; ++w)
                for (uint64_t bits = active[row * words + w]; bits != 0; bits &= bits - 1)
                    work.push_back(static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
            const size_t offset = from + row;
            const bool hasChar = offset < length_;
            while (!work.empty()) {
                const State& state = automaton_.states[static_cast<size_t>(work.back())];
                work.pop_back();
                auto now = [&](int next) {
                    if (mark(row, next)) work.push_back(next);
                };
                switch (state.op) {
                    case State::Char:
                        if (hasChar && text_[offset] == state.ch) mark(row + 1, state.out);
                        break;
                    case State::Any:
                        if (hasChar) mark(row + 1, state.out);
                        break;
                    case State::Class:
                        if (hasChar && automaton_.classes[static_cast<size_t>(state.classIndex)][text_[offset]])
                            mark(row + 1, state.out);
                        break;
                    case State::Split:
                        now(state.out);
                        now(state.out1);
                        break;
                    case State::Jump: now(state.out); break;
                    case State::Accept:
                        if (ends.size() <= row) ends.resize(row + 1, false);
                        ends[row] = true;
                        break;
                    case State::Negate: {
                        const std::vector<bool> negated = negatedEnds(state.sub, offset);
                        for (size_t k = 0; row + k < span; ++k) {
                            if (k < negated.size() && negated[k]) continue;
                            if (k == 0)
                                now(state.out);
                            else
                                mark(row + k, state.out);
                        }
                        break;
                    }
                }
            }
        }
        return ends;
    }

    // Nested negations ask for the same starts again and again; each is worked out once while the
    // memo stays within its budget, and the memo starts afresh beyond it.
    std::vector<bool> negatedEnds(int start, size_t from) {
        auto key = std::make_pair(start, from);
        auto found = memo_.find(key);
        if (found != memo_.end()) return found->second;
        std::vector<bool> ends = endsFrom(start, from);
        if (memoBits_ + ends.size() > MEMO_BUDGET_BITS) {
            memo_.clear();
            memoBits_ = 0;
        }
        memoBits_ += ends.size();
        memo_.emplace(key, ends);
        return ends;
    }

    // Enough for nested negations over any file name or description; a hostile text costs time, not memory.
    static constexpr size_t MEMO_BUDGET_BITS = size_t{1} << 25;

    const Automaton& automaton_;
    const unsigned char* text_;
    size_t length_;
    std::map<std::pair<int, size_t>, std::vector<bool>> memo_;
    size_t memoBits_ = 0;
};

}  // namespace

LONG ParsePattern(CONST_STRPTR pattern, STRPTR buffer, LONG bufferLength) {
    if (pattern == nullptr || buffer == nullptr || bufferLength <= 0) return -1;
    std::optional<std::vector<Token>> tokens = tokenizeSource(reinterpret_cast<const unsigned char*>(pattern));
    if (!tokens) return -1;
    Automaton automaton;
    if (!Builder(*tokens, automaton).build()) return -1;
    std::vector<unsigned char> compiled = encodeTokens(*tokens);
    if (compiled.size() > static_cast<size_t>(bufferLength)) return -1;
    std::memcpy(buffer, compiled.data(), compiled.size());
    for (const Token& token : *tokens)
        if (token.kind != TokenKind::Literal) return 1;
    return 0;
}

namespace {

// What MatchPattern keeps of the pattern it saw last: a search matches one pattern against every
// name and description of the tree, so the automaton is built once for all of them.
struct PreparedPattern {
    std::string compiled;
    bool valid = false;
    Automaton automaton;
    // "#?text#?" with a plain text in the middle: matching is a substring search.
    std::optional<std::string> containedText;
};

std::optional<std::string> containedTextOf(const std::vector<Token>& tokens) {
    const size_t n = tokens.size();
    auto anyRun = [&](size_t at) { return tokens[at].kind == TokenKind::Repeat && tokens[at + 1].kind == TokenKind::Any; };
    if (n < 4 || !anyRun(0) || !anyRun(n - 2)) return std::nullopt;
    std::string text;
    for (size_t i = 2; i + 2 < n; ++i) {
        if (tokens[i].kind != TokenKind::Literal) return std::nullopt;
        text += static_cast<char>(tokens[i].ch);
    }
    return text;
}

const PreparedPattern& preparedPattern(const char* compiledPattern) {
    thread_local PreparedPattern prepared;
    if (prepared.compiled == compiledPattern) return prepared;
    prepared = PreparedPattern{};
    prepared.compiled = compiledPattern;
    std::optional<std::vector<Token>> tokens = decodeCompiled(reinterpret_cast<const unsigned char*>(compiledPattern));
    if (tokens && Builder(*tokens, prepared.automaton).build()) {
        prepared.valid = true;
        prepared.containedText = containedTextOf(*tokens);
    }
    return prepared;
}

}  // namespace

BOOL MatchPattern(CONST_STRPTR compiledPattern, CONST_STRPTR text) {
    if (compiledPattern == nullptr || text == nullptr) return false;
    const PreparedPattern& prepared = preparedPattern(compiledPattern);
    if (!prepared.valid) return false;
    if (prepared.containedText) return std::strstr(text, prepared.containedText->c_str()) != nullptr;
    return Matcher(prepared.automaton, reinterpret_cast<const unsigned char*>(text)).matchesWhole();
}
