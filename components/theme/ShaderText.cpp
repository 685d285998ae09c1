/*
 * Sets the shader's style change handler, which picks one text colour for the labels by its worst
 * contrast over the gradient's four end colours.
 */
#include "theme/ShaderText.h"

#include "gui/KelColor.h"

#include <QPalette>
#include <algorithm>

void KeepLabelsReadable(TKelShader* shader, std::vector<QLabel*> labels, double ratio) {
    // The labels are held as plain pointers, so they must live as long as the handler can run;
    // nothing is recoloured before the event first fires.
    shader->OnChangeStyleEvent = [shader, labels = std::move(labels), ratio](QObject*) {
        auto worst = [shader](TColor text) {
            return std::min({ContrastRatio(text, shader->FromColor()), ContrastRatio(text, shader->ToColor()),
                             ContrastRatio(text, shader->FromColorMirror()),
                             ContrastRatio(text, shader->ToColorMirror())});
        };
        TColor text =
            QColorToTColor(shader->window()->palette().color(QPalette::Active, QPalette::WindowText));
        if (text == clNone || worst(text) < ratio)
            text = worst(clBlack) >= worst(clWhite) ? clBlack : clWhite;
        for (QLabel* label : labels) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, TColorToQColor(text));
            label->setPalette(pal);
        }
    };
}
