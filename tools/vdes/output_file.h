// The output of a command: standard output for "-", or a file that appears only when the work
// succeeded. The bytes go to a temporary file beside the target, which Commit renames into place;
// on any failure or interruption the temporary file is removed and an existing file of the
// target's name keeps its contents, so the input may be the output itself. An existing device or
// named pipe (/dev/null, a FIFO) is written directly.
#pragma once

#include <string>

namespace Vdes {

class OutputFile {
public:
    // Creates the temporary file. Throws Failure(ExitIo) naming the target when its folder is
    // missing or not writable, or the target is a directory.
    explicit OutputFile(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Fd() const noexcept { return fd_; }
    // The path, or "standard output".
    const std::string& Name() const noexcept { return name_; }
    bool IsTerminal() const noexcept { return terminal_; }
    // The temporary file the work goes to; empty for standard output, a device or a named pipe.
    const std::string& TempPath() const noexcept { return temp_path_; }

    // Renames the file into place, after flushing it to disk when it replaces one. Throws Failure(ExitIo) naming the target.
    void Commit();

private:
    void Discard() noexcept;

    int fd_ = 1;
    bool owned_ = false;     // a device or named pipe opened directly
    bool replaces_ = false;  // an existing file is replaced
    bool terminal_ = false;
    std::string name_;
    std::string target_;     // the file the rename replaces (a link's target)
    std::string temp_path_;  // empty for standard output, and after Commit or Discard
};

}  // namespace Vdes
