/*
 * Creates the QPrinter on demand; the destructor sits here because unique_ptr must see the
 * complete type.
 */
#include "ProgramPrinter.h"

#include <QPrinter>

namespace print
{

ProgramPrinter::ProgramPrinter() = default;
ProgramPrinter::~ProgramPrinter() = default;

QPrinter& ProgramPrinter::device()
{
    if (!device_)
        device_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *device_;
}

} // namespace print
