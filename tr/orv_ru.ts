<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>About</name>
    <message>
        <source>Please, leave feedback! Suggest new features!</source>
        <translation>Пожалуйста, оставьте отзыв! Предложите свою идею!</translation>
    </message>
</context>
<context>
    <name>CoreBackend</name>
    <message>
        <source>Can&apos;t create temp files. Check permissions.</source>
        <translation>Не могу создать временные файлы</translation>
    </message>
</context>
<context>
    <name>Feedback</name>
    <message>
        <source>Do not hesitate to ask any question</source>
        <translation>Задайте интересующий вас вопрос</translation>
    </message>
    <message>
        <source>Error! Incorrect e-mail or message text!</source>
        <translation>Ошибка! Введены некорректные данные!</translation>
    </message>
    <message>
        <source>Error! Unable to send message! 
Try again!</source>
        <translation>Ошибка! Не удалось отправить сообщение! 
Попробуйте еще раз!</translation>
    </message>
    <message>
        <source>Message sent! 
Thank you for participating in product improvement!</source>
        <translation>Сообщение успешно отправлено! 
Спасибо за участие в развитии продукта!</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Tell us what exactly you don&apos;t like and suggest possible solution</source>
        <translation>Расскажите, что именно вам не понравилось и как вы видите возможное решение проблемы</translation>
    </message>
    <message>
        <source>Write down a few words about enjoyed features and suggest something new for improve software</source>
        <translation>Напишите несколько слов о том, что вам понравилось больше всего и предложите идею по улучшению</translation>
    </message>
    <message>
        <source>Your e-mail</source>
        <translation>Ваш контактный e-mail</translation>
    </message>
</context>
<context>
    <name>FormAuth</name>
    <message>
        <source>Account</source>
        <translation>Аккаунт</translation>
    </message>
    <message>
        <source>Application restart required.</source>
        <translation>Необходим перезапуск приложения.</translation>
    </message>
    <message>
        <source>Application restart required. After restart you can find log files here: </source>
        <translation>Необходим перезапуск приложения. После перезапуска вы сможете найти лог-файлы тут: </translation>
    </message>
    <message>
        <source>Auth error: account already in use</source>
        <translation>Ошибка авторизации: аккаунт уже используется</translation>
    </message>
    <message>
        <source>Auth error: account banned</source>
        <translation>Ошибка авторизации: аккаунт забанен</translation>
    </message>
    <message>
        <source>Auth error: bad credentials</source>
        <translation>Ошибка авторизации: логин/пароль неверен</translation>
    </message>
    <message>
        <source>Auth error: server is full</source>
        <translation>Ошибка авторизации: сервер переполнен</translation>
    </message>
    <message>
        <source>Auth error: unknown</source>
        <translation>Ошибка авторизации: неизвестная ошибка</translation>
    </message>
    <message>
        <source>Auth error: unsupported game version</source>
        <translation>Ошибка авторизации: версия игры не поддерживается</translation>
    </message>
    <message>
        <source>Authorization error</source>
        <translation>Ошибка авторизации</translation>
    </message>
    <message>
        <source>Authorization successful</source>
        <translation>Авторизация прошла успешно</translation>
    </message>
    <message>
        <source>Enter account</source>
        <translation>Введите аккаунт</translation>
    </message>
    <message>
        <source>Enter realmlist</source>
        <translation>Введите реалмлист</translation>
    </message>
    <message>
        <source>Enter realmlist and credentials</source>
        <translation>Введите реалмлист и логин/пароль</translation>
    </message>
    <message>
        <source>Log files will be disabled</source>
        <translation>Сохранение логов будет отключено</translation>
    </message>
    <message>
        <source>Log files will be enabled</source>
        <translation>Сохранение логов будет включено</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Server web site</source>
        <translation>Сайт сервера</translation>
    </message>
    <message>
        <source>Wait, authorization in progress...</source>
        <translation>Подождите, идет авторизация...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>FormCharList</name>
    <message>
        <source>Select character</source>
        <translation>Выберите персонажа</translation>
    </message>
</context>
<context>
    <name>FormChat</name>
    <message>
        <source>Changed Channel: [%1]</source>
        <translation>Смена канала: [%1]</translation>
    </message>
    <message>
        <source>Channel not joined: [%1]</source>
        <translation>Вы не подключены к каналу: [%1]</translation>
    </message>
    <message>
        <source>Entering the world...</source>
        <translation>Вход в игровой мир...</translation>
    </message>
    <message>
        <source>Guild</source>
        <translation>Гильдия</translation>
    </message>
    <message>
        <source>Join to Channel first</source>
        <translation>Вы не подключены к каналу, в который пишете</translation>
    </message>
    <message>
        <source>Joined Channel: [%1]</source>
        <translation>Вы присоединились к каналу: [%1]</translation>
    </message>
    <message>
        <source>Left Channel: [%1]</source>
        <translation>Вы покинули канал: [%1]</translation>
    </message>
    <message>
        <source>Party</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Pasted text too long: at most %1 characters</source>
        <translation>Вставленный текст слишком длинный: не более %1 символов</translation>
    </message>
    <message>
        <source>Player &apos;%1&apos; doesn&apos;t exist</source>
        <translation>Игрок &apos;%1&apos; не найден</translation>
    </message>
    <message>
        <source>Raid</source>
        <translation>Рейд</translation>
    </message>
    <message>
        <source>Say</source>
        <translation>Сказать</translation>
    </message>
    <message>
        <source>Timed out before reaching the world</source>
        <translation>Время ожидания входа в игровой мир истекло</translation>
    </message>
    <message>
        <source>To</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Unknown command: %1</source>
        <translation>Неизвестная команда: %1</translation>
    </message>
    <message>
        <source>Whisper </source>
        <translation>Шепнуть </translation>
    </message>
    <message>
        <source>You already on Channel: [%1]</source>
        <translation>Вы уже подключены к каналу: [%1]</translation>
    </message>
</context>
<context>
    <name>FormPartners</name>
    <message>
        <source>Choose your server</source>
        <translation>Выберите свой сервер</translation>
    </message>
    <message>
        <source>Have not found my server</source>
        <translation>Моего сервера нет в списке</translation>
    </message>
</context>
<context>
    <name>FormRealmlist</name>
    <message>
        <source>Realm is down</source>
        <translation>Мир недоступен</translation>
    </message>
    <message>
        <source>Retrieving realms...</source>
        <translation>Получение списка миров...</translation>
    </message>
    <message>
        <source>Select realm</source>
        <translation>Выберите мир</translation>
    </message>
</context>
<context>
    <name>MainCommon</name>
    <message>
        <source>Auth error: account already in use</source>
        <translation>Ошибка авторизации: аккаунт уже используется</translation>
    </message>
    <message>
        <source>Auth error: account banned</source>
        <translation>Ошибка авторизации: аккаунт забанен</translation>
    </message>
    <message>
        <source>Auth error: bad credentials</source>
        <translation>Ошибка авторизации: логин/пароль неверен</translation>
    </message>
    <message>
        <source>Auth error: server is full</source>
        <translation>Ошибка авторизации: сервер переполнен</translation>
    </message>
    <message>
        <source>Auth error: unknown</source>
        <translation>Ошибка авторизации: неизвестная ошибка</translation>
    </message>
    <message>
        <source>Auth error: unsupported game version</source>
        <translation>Ошибка авторизации: версия игры не поддерживается</translation>
    </message>
    <message>
        <source>Authorization error</source>
        <translation>Ошибка авторизации</translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation>Соединение разорвано</translation>
    </message>
    <message>
        <source>Connection to the world server refused or broken</source>
        <translation>Соединение с сервером мира отклонено или разорвано</translation>
    </message>
    <message>
        <source>Lines not sent: %1</source>
        <translation>Не отправлено строк: %1</translation>
    </message>
    <message>
        <source>Loading characters list</source>
        <translation>Загрузка списка персонажей</translation>
    </message>
    <message>
        <source>No characters available</source>
        <translation>На аккаунте отсутствуют персонажи</translation>
    </message>
    <message>
        <source>Retrieving characters list...</source>
        <translation>Получение списка персонажей...</translation>
    </message>
</context>
<context>
    <name>RealmSessionBackend</name>
    <message>
        <source>Realm server name not found: %1</source>
        <translation>Имя сервера реалмлиста не найдено: %1</translation>
    </message>
</context>
<context>
    <name>RealmlistComboBox</name>
    <message>
        <source>Realmlist</source>
        <translation>Реалмлист</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Download</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Download Tiralo %1 to go on using it.</source>
        <translation>Для продолжения работы необходимо загрузить обновление Tiralo %1.</translation>
    </message>
    <message>
        <source>Never ask me again</source>
        <translation>Больше не спрашивать</translation>
    </message>
    <message>
        <source>New version Tiralo (%1) is available. Do you want to download the update now?</source>
        <translation>Доступна новая версия Tiralo (%1). Загрузить обновление сейчас?</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступно обновление</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Подробнее</translation>
    </message>
</context>
<context>
    <name>WorldSessionBackend</name>
    <message>
        <source>World server does not speak build %1: check the game build</source>
        <translation>Сервер мира не для сборки %1: проверьте сборку игры</translation>
    </message>
    <message>
        <source>World server unreadable: check the build and [Protocol] seeds</source>
        <translation>Сервер мира нечитаем: проверьте сборку и ключи [Protocol]</translation>
    </message>
</context>
</TS>
