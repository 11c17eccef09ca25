/*
 * Turns an error's code into the sentence the user reads. The version, file and occupied cases
 * also put fields of the error into the text, so those fields must be filled in by whoever creates
 * the error.
 */
#include "model/ProjectError.h"

#include "model/DocumentErrorMessages.h"

namespace lv {

std::string ProjectError::message() const
{
    switch (code) {
    case Code::version:
        // The supported range comes from the two constants, so raising the current version updates
        // the message too: a declared 12 is answered with versions 1 to 11.
        return "This project uses format version " + std::to_string(declaredVersion) +
               ". This app supports versions " + std::to_string(minimumProjectVersion) + "\u2013" +
               std::to_string(currentProjectVersion) + ".";
    case Code::invalid: return invalidProjectMessage();
    case Code::missingImage:
        return "An image inside the project is missing or damaged. The current document has not been replaced.";
    case Code::tooLarge: return tooLargeProjectMessage();
    case Code::encode: return "An image could not be saved. The previous project has not been replaced.";
    case Code::file: {
        std::string text = writing ? "The file \u201C" + item + "\u201D couldn\u2019t be saved: "
                                   : "The file \u201C" + item + "\u201D couldn\u2019t be opened: ";
        text += system.message();
        text += ".";
        return text;
    }
    // The way to the bad number stays in `item` and is not part of this text.
    case Code::unwritable:
        return "The project couldn\u2019t be saved because one of its settings is not a valid number. The previous "
               "project has not been replaced.";
    case Code::occupied:
        return "\u201C" + item + "\u201D is already used by a file or folder that is not a Lithovanta project, so it "
               "was not replaced.";
    case Code::cancelled: return "The operation was cancelled.";
    }
    // Reached only if `code` holds a value that is no enumerator, since each enumerator returns
    // above.
    return {};
}

} // namespace lv
