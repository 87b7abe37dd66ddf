// State of the "Контроль" and "Настройка" pages of the main window.
#pragma once

class TModePages {};
