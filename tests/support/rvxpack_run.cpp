/*
 * Runs the builder's command-line entry point in this process, catching its standard output and
 * error in string streams in place of a shell.
 */
#include "support/rvxpack_run.h"

#include <sstream>

#include "builder/rvxpack_cli.h"

namespace testing_support {

CommandResult Rvxpack(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = builder::RunRvxpack(args, out, err);
    return {code, out.str(), err.str()};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace testing_support
