/*
 * Describes the benchmark payloads and regenerates their bytes. DescribePayload fills a Payload
 * with names, destinations, sizes, kinds and seeds but no content; PayloadContent derives a file's
 * bytes from its size, kind and seed alone with fixed generators; MatchesPayload rereads a sample
 * of installed files and compares them with freshly derived content, so no bytes need to be kept
 * between writing and checking.
 */
#include "bench/bench_payload.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/test_files.h"

namespace bench {

namespace {

// A linear congruential step on 32 bits; the low bits of such a generator repeat with short
// periods, so only the upper 24 are returned.
unsigned NextRandom(unsigned* state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

// A vocabulary of made-up words drawn with a skewed distribution compresses about as well as
// prose or source code does (three to four times).
class TextSource {
public:
    TextSource()
    {
        // A fixed seed, so the vocabulary, and with it every text file, is the same in every run.
        unsigned state = 7;
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int length = 2 + NextRandom(&state) % 9;
            for (int j = 0; j < length; ++j)
                word += static_cast<char>('a' + NextRandom(&state) % 26);
            m_words.push_back(word);
        }
    }

    std::string Make(size_t size, unsigned seed) const
    {
        std::string text;
        text.reserve(size + 16);
        int column = 0;
        while (text.size() < size) {
            const unsigned r = NextRandom(&seed);
            // Squaring the draw favours the first words, as in real text.
            const unsigned index = static_cast<unsigned>((static_cast<unsigned long long>(r % 3000) * (r % 3000)) / 3000);
            const std::string& word = m_words[index];
            text += word;
            column += static_cast<int>(word.size()) + 1;
            if (r % 17 == 0)
                text += " " + std::to_string(NextRandom(&seed) % 100000);
            if (column > 72) {
                text += "\r\n";
                column = 0;
            } else {
                text += ' ';
            }
        }
        // The last word or line break usually runs past size, so the text is cut to exactly size
        // bytes.
        text.resize(size);
        return text;
    }

private:
    std::vector<std::string> m_words;
};

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned long long state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; i += 4) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const unsigned word = static_cast<unsigned>(state);
        // Each xorshift step yields four bytes, low byte first; the last step writes only what
        // remains of size.
        for (size_t j = 0; j < 4 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

void DescribeLarge(Payload* payload)
{
    payload->folders.push_back("large");
    // "noise" sorts before "text", so the files are listed in name order.
    for (int text = 0; text < 2; ++text) {
        for (int i = 0; i < 5; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%02d.%s", text ? "text" : "noise", i, text ? "txt" : "bin");
            // Noise files get seeds 1 to 5 and text files 11 to 15, each of 20 << 20 bytes (20
            // MiB).
            payload->files.push_back({name, std::string("large\\") + name, 20u << 20, text != 0,
                                      static_cast<unsigned>(text * 10 + i + 1)});
            payload->foldersBefore.push_back(1);
        }
    }
}

void DescribeMany(Payload* payload, int count)
{
    payload->folders.push_back("many");
    unsigned sizeState = 1;
    for (int i = 0; i < count; ++i) {
        char folder[32];
        // Each 1000 files open a dNN folder and each 100 an sK subfolder below it, pushed after
        // their parent so the list stays outermost first.
        if (i % 1000 == 0) {
            std::snprintf(folder, sizeof folder, "many\\d%02d", i / 1000);
            payload->folders.push_back(folder);
        }
        std::snprintf(folder, sizeof folder, "many\\d%02d\\s%d", i / 1000, (i / 100) % 10);
        if (i % 100 == 0)
            payload->folders.push_back(folder);
        // Small files are the more common: 1 KB plus 15 KB times a draw raised to the power 2.5.
        const double draw = (NextRandom(&sizeState) % 100001) / 100000.0;
        // A draw of 0.5 gives 1024 + 15360 * 0.177, about 3739 bytes; 0 gives 1 KB and 1 gives 16
        // KB.
        const size_t size = 1024 + static_cast<size_t>(15 * 1024 * std::pow(draw, 2.5));
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.dat", i);
        payload->files.push_back({name, std::string(folder) + "\\" + name, size, i % 4 != 3,
                                  static_cast<unsigned>(i + 1)});
        payload->foldersBefore.push_back(payload->folders.size());
    }
}

}  // namespace

bool DescribePayload(const std::string& scenario, Payload* payload)
{
    *payload = Payload();
    // "many-N" needs 1 to 5 digits and a value of 1 to 20000, so atoi cannot overflow: "many-300"
    // takes the first 300 files, while "many-0" and "many-20001" are refused.
    if (scenario == "large")
        DescribeLarge(payload);
    else if (scenario == "many")
        DescribeMany(payload, 20000);
    else if (scenario.compare(0, 5, "many-") == 0 && scenario.size() > 5 && scenario.size() <= 10 &&
             scenario.find_first_not_of("0123456789", 5) == std::string::npos &&
             std::atoi(scenario.c_str() + 5) > 0 && std::atoi(scenario.c_str() + 5) <= 20000)
        DescribeMany(payload, std::atoi(scenario.c_str() + 5));
    else
        return false;
    return true;
}

std::string PayloadContent(const PayloadFile& file)
{
    static const TextSource text;
    return file.text ? text.Make(file.size, file.seed) : Noise(file.size, file.seed);
}

bool MatchesPayload(const Payload& payload, const std::string& folder)
{
    // For 20,000 files the step is 101 and 199 files are checked (0, 101, ..., 19998); below 200
    // files the step is 1 and every file is checked.
    const size_t step = payload.files.size() / 200 + 1;
    for (size_t i = 0; i < payload.files.size(); i += step) {
        std::string installed;
        if (!testing_support::ReadWholeFile(folder + "\\" + payload.files[i].destination, &installed) ||
            installed != PayloadContent(payload.files[i])) {
            std::fprintf(stderr, "%s\\%s differs from the payload\n", folder.c_str(),
                         payload.files[i].destination.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace bench
