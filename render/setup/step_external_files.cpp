#include "render/setup/step_external_files.h"

#include "render/output/output_file.h"
#include "render/setup/model_file_check.h"
#include "render/setup/step_structure.h"
#include "render/util/regular_file.h"

#include <OSD_Path.hxx>
#include <STEPConstruct_ExternRefs.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepData_StepModel.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string_view>

namespace xr {

namespace {

// Whether the reader follows external reference i: one to a STEP file of a
// product, the format unstated or one of those it reads.
bool followed(const STEPConstruct_ExternRefs& refs, int i) {
    const Handle(TCollection_HAsciiString) format = refs.Format(i);
    if (!format.IsNull() &&
        !format->IsSameString(new TCollection_HAsciiString("STEP AP203"), Standard_False) &&
        !format->IsSameString(new TCollection_HAsciiString("STEP AP214"), Standard_False))
        return false;
    const char* name = refs.FileName(i);
    return name && name[0] && !refs.ProdDef(i).IsNull();
}

// Where the reader looks for `name`, named by `referring`: from its folder,
// as OpenCASCADE's own paths make it. Empty for the referring file itself,
// which the reader skips.
std::string referenced_path(const std::string& referring, const char* name) {
    OSD_Path path(referring.c_str());
    const TCollection_AsciiString own = path.Name() + path.Extension();
    path.SetName("");
    path.SetExtension("");
    TCollection_AsciiString folder;
    path.SystemName(folder);
    TCollection_AsciiString found = OSD_Path::AbsolutePath(folder, name);
    if (found.Length() <= 0)
        found = name;
    if (TCollection_AsciiString::IsSameString(OSD_Path::AbsolutePath(folder, own), found,
                                              Standard_False))
        return {};
    return found.ToCString();
}

// The file, however it is named: a loop is a file met again on its own path.
std::string identity(const std::string& path) {
    std::error_code error;
    const std::filesystem::path found = std::filesystem::weakly_canonical(path, error);
    return error ? path : found.string();
}

class ExternalFiles {
  public:
    ExternalFiles(const std::string& file, std::vector<std::string>* also_read)
        : also_read_(also_read), chain_{{file, identity(file)}} {}

    // Checks the files `file` names; gives the parts each product whose
    // shape is in one of them stands for.
    ExternalParts check_named_by(const Handle(XSControl_WorkSession) & session,
                                 const std::string& file) {
        STEPConstruct_ExternRefs refs(session);
        refs.LoadExternRefs();
        ExternalParts parts;
        for (int i = 1; i <= refs.NbExternRefs(); ++i) {
            if (!followed(refs, i))
                continue;
            const std::string name = refs.FileName(i), path = referenced_path(file, name.c_str());
            if (path.empty())
                continue;
            // The reader reads a name once, whichever file names it: another
            // file of the same name would be drawn as the first.
            const auto [first, added] = named_.try_emplace(name, path);
            std::error_code missing;
            if (!added && !same_file(first->second, path) &&
                (std::filesystem::exists(first->second, missing) ||
                 std::filesystem::exists(path, missing)))
                throw std::runtime_error(
                    chain_.front().path + ": external references name two files '" + name + "', " +
                    first->second + " and " + path + ": the reader would read the first for both");
            parts[refs.ProdDef(i).get()] += check(path);
        }
        return parts;
    }

  private:
    // Checks the file, and those it names first: gives the parts it expands to.
    size_t check(const std::string& path) {
        const std::string id = identity(path);
        const auto again = std::find_if(chain_.begin(), chain_.end(),
                                        [&](const Named& named) { return named.id == id; });
        if (again != chain_.end()) {
            std::string names = again->path;
            for (auto named = again + 1; named != chain_.end(); ++named)
                names += (named == again + 1 ? " refers to " : ", which refers to ") + named->path;
            names += (again + 1 == chain_.end() ? " refers to " : ", which refers to ") + path;
            throw std::runtime_error(chain_.front().path + ": external references loop: " + names);
        }
        if (const auto known = parts_.find(id); known != parts_.end())
            return known->second;
        std::error_code missing;
        if (!std::filesystem::exists(path, missing))
            return 0; // the reader leaves its part out
        if (chain_.size() > size_t(max_node_depth))
            throw std::runtime_error(chain_.front().path +
                                     ": external references nest deeper than " +
                                     std::to_string(max_node_depth) + " files, at " + path);
        const auto named_in_refusal = [&](const auto& check) {
            try {
                return check();
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(chain_.front().path +
                                         " (through its external references): " + e.what());
            }
        };
        STEPControl_Reader reader;
        const bool read = named_in_refusal([&] {
            check_model_file(path);
            check_step_numbers(path);
            if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
                return false;
            check_references(*reader.StepModel(), path);
            check_entities(*reader.StepModel(), path);
            return true;
        });
        if (!read)
            return parts_[id] = 0; // the reader leaves its part out
        if (also_read_)
            also_read_->push_back(path);
        chain_.push_back({path, id});
        const ExternalParts named = check_named_by(reader.WS(), path);
        chain_.pop_back();
        const size_t parts = named_in_refusal(
            [&] { return check_product_structure(*reader.StepModel(), path, named); });
        return parts_[id] = parts;
    }

    struct Named {
        std::string path, id;
    };
    std::vector<std::string>* also_read_; // may be null
    std::vector<Named> chain_;            // the files naming the one checked, the model's first
    std::map<std::string, size_t> parts_; // of each file checked, by identity
    std::map<std::string, std::string> named_; // the file each name was first found as
};

} // namespace

bool may_name_other_files(const std::string& path) {
    // In each entity the reader follows to another file: DOCUMENT_FILE,
    // PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS, APPLIED_DOCUMENT_REFERENCE.
    const std::string_view word = "DOCUMENT";
    try {
        const RegularFile file(path);
        std::string text;
        constexpr size_t block = size_t(1) << 20;
        for (size_t got = 1; got > 0;) {
            // What ends the block read before, in case the word spans blocks.
            const size_t kept = std::min(text.size(), word.size() - 1);
            text.erase(0, text.size() - kept);
            text.resize(kept + block);
            got = file.read_into(reinterpret_cast<uint8_t*>(text.data() + kept), block);
            text.resize(kept + got);
            if (text.find(word) != std::string::npos)
                return true;
        }
        return false;
    } catch (const std::runtime_error&) {
        return true;
    }
}

ExternalParts check_external_files(const Handle(XSControl_WorkSession) & session,
                                   const std::string& file, std::vector<std::string>* also_read) {
    return ExternalFiles(file, also_read).check_named_by(session, file);
}

} // namespace xr
