#pragma once
// The pictures of the matrix editor's commands, drawn at 24 or 32 pixels:
// 0 save, 1 open, 2 insert, 3 move down, 4 move up, 5 delete, 6 clear,
// 7 centre value, 8 segment; and the OK and Cancel button pictures.
#include <QIcon>
#include <QPixmap>

QIcon MatrixEditorIcon(int index, int size);
QPixmap MatrixEditorButtonPicture(bool ok);
