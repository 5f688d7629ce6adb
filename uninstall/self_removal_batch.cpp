#include "uninstall/self_removal_batch.h"

#include <string.h>

namespace {

// Appends to a fixed buffer and remembers whether everything fitted.
class BatchText {
public:
    BatchText(char* out, size_t size) : m_out(out), m_size(size), m_length(0), m_fits(size > 0)
    {
        if (m_fits)
            m_out[0] = '\0';
    }

    void Text(const char* text, size_t length)
    {
        if (!m_fits || m_length + length >= m_size) {
            m_fits = false;
            return;
        }
        memcpy(m_out + m_length, text, length);
        m_length += length;
        m_out[m_length] = '\0';
    }
    void Text(const char* text) { Text(text, strlen(text)); }

    void Number(unsigned int value)
    {
        char digits[10];
        size_t first = sizeof digits;
        do {
            digits[--first] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        Text(digits + first, sizeof digits - first);
    }

    int Finish()
    {
        if (!m_fits && m_size > 0)
            m_out[0] = '\0';
        return m_fits ? 1 : 0;
    }

private:
    char* m_out;
    size_t m_size;
    size_t m_length;
    bool m_fits;
};

}  // namespace

bool BatchPathWord(const char* path, char* out, size_t size)
{
    // "%" is a single byte in every code page cmd reads, and no trail byte.
    BatchText word(out, size);
    word.Text("\"", 1);
    for (const char* p = path; *p; ++p)
        word.Text(*p == '%' ? "%%" : p, *p == '%' ? 2 : 1);
    word.Text("\"", 1);
    return word.Finish() == 1;
}

bool BatchVariableWord(const char* name, char* out, size_t size)
{
    BatchText word(out, size);
    word.Text("\"%");
    word.Text(name);
    word.Text("%\"");
    return word.Finish() == 1;
}

int FormatSelfRemovalBatch(char* out, size_t outSize, const char* program, const char* folder,
                           const char* ping, const char* batch, unsigned int tries,
                           const char* foldersAfter)
{
    BatchText text(out, outSize);
    text.Text("set tries=0\r\n:Repeat\r\ndel ");
    text.Text(program);
    text.Text("\r\nif not exist ");
    text.Text(program);
    // The file stays locked until the program has ended; ping is the pause that every Windows
    // (and Wine) has, started by its full path so that nobody else's ping.exe runs.
    text.Text(" goto Removed\r\nset /a tries+=1\r\n");
    text.Text(ping);
    text.Text(" -n 2 127.0.0.1 >nul\r\nif %tries% LSS ");
    text.Number(tries);
    text.Text(" goto Repeat\r\n:Removed\r\nrmdir ");
    text.Text(folder);
    for (const char* after = foldersAfter; after && *after; after += strlen(after) + 1) {
        text.Text("\r\nrmdir ");
        text.Text(after);
    }
    text.Text("\r\ndel ");
    text.Text(batch);
    text.Text("\r\n");
    return text.Finish();
}
