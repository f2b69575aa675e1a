// The other STEP files an assembly's external references name, which
// OpenCASCADE's reader reads as it transfers the assembly: checked first, as
// the assembly's own file is, since the reader follows them unchecked.
#pragma once

#include "render/setup/step_structure.h"

#include <Standard_Handle.hxx>

#include <string>
#include <vector>

class XSControl_WorkSession;

namespace xr {

// Checks each file the external references of `file` (parsed in `session`)
// name, found as the reader finds them (from the folder of the file that
// names it), and those they name in turn, each once: as a model file
// (check_model_file, check_step_numbers) and by its structure
// (check_references, check_entities, check_product_structure, counting the
// parts of the files it names). A file that is missing or not STEP is left
// to the reader, which leaves its part out. `also_read`, when given, gains
// each file checked. Gives the parts each product of `file` whose shape is
// in another file stands for, for check_product_structure of `file`.
// Throws std::runtime_error, in one line naming the file, when one fails a
// check, when the references come back to a file that names them (the
// reader would follow them for ever), nest deeper than max_node_depth, or
// name two files by one name (the reader would read the first for both).
ExternalParts check_external_files(const Handle(XSControl_WorkSession) & session,
                                   const std::string& file, std::vector<std::string>* also_read);

// Whether the STEP file may name other files for the reader to read: whether
// it holds an entity of documents, without parsing it. True for a file that
// cannot be read.
bool may_name_other_files(const std::string& path);

} // namespace xr
