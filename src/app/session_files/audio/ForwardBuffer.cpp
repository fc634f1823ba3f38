#include "app/session_files/audio/ForwardBuffer.h"

#include <glib-object.h>

namespace velbrook {

namespace {

// GstBin::element-added(bin, element), for every bin of the process and on whichever
// thread adds the element: it touches nothing but the element.
gboolean boundReader(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS_OBJECT(&values[1])) {
        GObject *element = static_cast<GObject *>(g_value_get_object(&values[1]));
        if (element && g_str_equal(G_OBJECT_TYPE_NAME(element), "GstURIDecodeBin")) {
            g_object_set(element, "buffer-duration", gint64(ForwardBuffer::nanoseconds), nullptr);
        }
    }
    // Stays installed.
    return TRUE;
}

} // namespace

void ForwardBuffer::bound()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    const GType bin = g_type_from_name("GstBin");
    const guint added = bin ? g_signal_lookup("element-added", bin) : 0;
    if (added == 0) {
        return;
    }
    g_signal_add_emission_hook(added, 0, boundReader, nullptr, nullptr);
    installed = true;
}

} // namespace velbrook
