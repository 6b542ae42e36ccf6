#pragma once
// A gzip file (RFC 1952) written and read through zlib.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum { GZ_CLOSED = 0, GZ_WRITE = 1, GZ_READ = 2 };

class CGzFileBase {
public:
    CGzFileBase();
    virtual ~CGzFileBase();

    virtual bool SetMode(int mode);
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool WriteBuffer(const void* bytes, size_t count) = 0;
    virtual bool WriteString(const std::string& text) = 0;
    virtual int ReadBuffer(void* buffer, unsigned count) = 0;
    virtual bool ReadAll(std::unique_ptr<uint8_t[]>& buffer, size_t& length) = 0;
    virtual void ApplyParams() = 0;

    bool IsWriting() const { return m_nMode == GZ_WRITE; }
    bool IsReading() const { return m_nMode == GZ_READ; }

protected:
    int m_nMode;
    int m_nLevel;
    int m_nStrategy;
};

class CGzFile : public CGzFileBase {
public:
    CGzFile();
    ~CGzFile() override;
    CGzFile(const CGzFile&) = delete;
    CGzFile& operator=(const CGzFile&) = delete;

    bool Open(const std::string& path, int mode);
    bool Close() override;
    bool IsOpen() const override;
    bool WriteBuffer(const void* bytes, size_t count) override;
    bool WriteString(const std::string& text) override;
    int ReadBuffer(void* buffer, unsigned count) override;
    // The whole content; refuses (false) content longer than the limit set below, an empty
    // file, and a stream that is truncated or damaged.
    bool ReadAll(std::unique_ptr<uint8_t[]>& buffer, size_t& length) override;
    bool ReadAllText(std::unique_ptr<char[]>& buffer);
    bool Flush(int flushMode);
    void ApplyParams() override;
    bool IsEof() const;

    // Upper bound on what ReadAll hands back, so a crafted file cannot take unbounded memory.
    void SetReadLimit(size_t bytes) { m_nReadLimit = bytes; }

private:
    // Reads everything into one buffer with `extra` spare bytes after the data.
    bool ReadWhole(size_t extra, std::unique_ptr<uint8_t[]>& buffer, size_t& length);

    void* m_handle = nullptr;   // zlib's gzFile
    int64_t m_nFileLength = 0;
    size_t m_nReadLimit = SIZE_MAX;
};
