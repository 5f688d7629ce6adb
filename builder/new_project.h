// "rvxpack new DIR": a project to start from that builds as it is.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace builder {

// Writes DIR/product.rvx, DIR/Translations.ini (the built-in English catalogue) and
// DIR/license.txt, creating DIR when missing; refuses to replace a file that exists.
// args: the words after "new".
int NewProject(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace builder
