#include "uninstall/self_removal_batch.h"

#include <string.h>

#include "project/multibyte.h"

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

    // A path in double quotes, "%" doubled.
    void QuotedPath(const char* path, size_t length)
    {
        Text("\"", 1);
        for (const char* p = path; p < path + length; ++p)
            Text(*p == '%' ? "%%" : p, *p == '%' ? 2 : 1);
        Text("\"", 1);
    }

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

int FormatSelfRemovalBatch(char* out, size_t outSize, const char* programPath,
                           const char* batchPath, unsigned int tries, const char* foldersAfter)
{
    const size_t programLength = strlen(programPath);
    const char* lastBackslash = FindLastChar(programPath, '\\');
    const size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - programPath) : 0;

    BatchText batch(out, outSize);
    batch.Text("set tries=0\r\n:Repeat\r\ndel ");
    batch.QuotedPath(programPath, programLength);
    batch.Text("\r\nif not exist ");
    batch.QuotedPath(programPath, programLength);
    // The file stays locked until the program has ended; ping is the pause that every Windows
    // (and Wine) has.
    batch.Text(" goto Removed\r\nset /a tries+=1\r\nping -n 2 127.0.0.1 >nul\r\nif %tries% LSS ");
    batch.Number(tries);
    batch.Text(" goto Repeat\r\n:Removed\r\nrmdir ");
    batch.QuotedPath(programPath, folderLength);
    for (const char* folder = foldersAfter; folder && *folder; folder += strlen(folder) + 1) {
        batch.Text("\r\nrmdir ");
        batch.QuotedPath(folder, strlen(folder));
    }
    batch.Text("\r\ndel ");
    batch.QuotedPath(batchPath, strlen(batchPath));
    batch.Text("\r\n");
    return batch.Finish();
}
