#include "editor/Editor_Children.h"

Editor_Children::Editor_Children()
{
    communication_module->add_editor (this);
}

Editor_Children::~Editor_Children()
{
    communication_module->remove_editor (this);
}
