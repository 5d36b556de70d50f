#include "child_protocol.h"

#include "process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ostrevin_host {
namespace validator {

// A message's line: the mark, the run's secret, its kind, the length of
// its text, and the text with every control byte and '%' written as %XX:
//   MARK "5f1c...e0 step 22 cycle 1: a match with five players"
// The mark begins with a control byte, which no encoded text holds.
namespace {

const char kMark[] = "\x1e" "validator/1 ";
const std::size_t kMarkSize = sizeof kMark - 1;

const char* const kKindNames[] = {"step", "console-line", "detail", "passed", "failed", "skipped", "warning", "frame"};
const int kKinds = sizeof kKindNames / sizeof kKindNames[0];

bool mustEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7f || c == '%';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

const char* const kRunSecretVariable = "OSTREVIN_VALIDATOR_SECRET";

std::string newRunSecret()
{
    static const char hex[] = "0123456789abcdef";
    std::random_device random;
    std::string secret;
    for (int i = 0; i < 32; ++i) secret += hex[random() & 0xF];
    return secret;
}

std::string encodeMessage(const ChildMessage& message, const std::string& secret)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line(kMark, kMarkSize);
    line += secret + " ";
    line += kKindNames[message.kind];
    line += ' ';
    line += std::to_string(message.text.size());
    line += ' ';
    for (char c : message.text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (mustEscape(u)) {
            line += '%';
            line += hex[u >> 4];
            line += hex[u & 0xF];
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

Decoded decodeMessage(const std::string& line, const std::string& secret, ChildMessage* message)
{
    // A CR at the end is from a console that ends lines with CR LF.
    const std::size_t end = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    // The last mark: whatever a plugin wrote before the message comes first.
    const std::size_t at = line.rfind(kMark, std::string::npos, kMarkSize);
    if (at == std::string::npos) return Decoded::None;
    std::size_t i = at + kMarkSize;
    // Whatever the rest says, a message without the run's secret is
    // forged: no message of the run's own lacks it.
    const std::size_t secretEnd = line.find(' ', i);
    if (secretEnd >= end) return Decoded::None;  // cut short
    if (secret.empty() || line.compare(i, secretEnd - i, secret) != 0) return Decoded::Forged;
    i = secretEnd + 1;
    const std::size_t kindEnd = line.find(' ', i);
    if (kindEnd >= end) return Decoded::None;
    const std::string kindName = line.substr(i, kindEnd - i);
    int kind = 0;
    while (kind < kKinds && kindName != kKindNames[kind]) ++kind;
    if (kind == kKinds) return Decoded::None;
    i = kindEnd + 1;
    std::size_t size = 0, digits = 0;
    for (; i < end && line[i] >= '0' && line[i] <= '9' && digits < 12; ++i, ++digits)
        size = size * 10 + static_cast<std::size_t>(line[i] - '0');
    if (digits == 0 || i >= end || line[i] != ' ') return Decoded::None;
    ++i;
    std::string text;
    text.reserve(std::min(size, end - i));
    for (; i < end; ++i) {
        const unsigned char u = static_cast<unsigned char>(line[i]);
        if (u == '%') {
            const int high = i + 2 < end ? hexValue(line[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(line[i + 2]) : -1;
            if (low < 0) return Decoded::None;
            text += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (mustEscape(u)) {
            return Decoded::None;
        } else {
            text += line[i];
        }
    }
    if (text.size() != size) return Decoded::None;  // not all of it arrived
    message->kind = static_cast<ChildMessage::Kind>(kind);
    message->text = std::move(text);
    return Decoded::Message;
}

namespace {

std::string& runSecret()
{
    static std::string secret;
    return secret;
}

} // namespace

void takeRunSecret()
{
    char* value = std::getenv(kRunSecretVariable);
    if (!value) return;
    runSecret() = value;
    // The environment's text lies where /proc/self/environ reads it: it is
    // written over there, then dropped from the environment.
    std::memset(value, 'x', std::strlen(value));
    unsetEnvironment(kRunSecretVariable);
}

void sendMessage(const ChildMessage& message)
{
    writeToParent(encodeMessage(message, runSecret()));
}

std::string framePrefix()
{
    return std::string(kMark, kMarkSize) + runSecret() + " " + kKindNames[ChildMessage::Frame] + " ";
}

} // namespace validator
} // namespace ostrevin_host
