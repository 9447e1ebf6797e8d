#pragma once

#include <memory>

class QPrinter;

namespace print
{

// The program's one printer. Its device comes to life when it is first used, by the printer
// set-up or a print run: making it loads the print plugin and the print system's libraries
// and asks the print server for its printers, which start-up need not wait for.
class ProgramPrinter
{
public:
    ProgramPrinter();
    ~ProgramPrinter();
    ProgramPrinter(const ProgramPrinter&) = delete;
    ProgramPrinter& operator=(const ProgramPrinter&) = delete;

    QPrinter& device();
    bool hasDevice() const { return device_ != nullptr; }

private:
    std::unique_ptr<QPrinter> device_;
};

} // namespace print
