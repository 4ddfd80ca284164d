<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>FELDARINのﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About FELDARIN</translation>
    </message>
    <message>
        <source>FELDARIN のｱｲｺﾝ</source>
        <translation>FELDARIN icon</translation>
    </message>
    <message>
        <source>ドメイン名登録チェッカー</source>
        <translation>Domain name registration checker</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報を閉じます</source>
        <translation>Closes the About box</translation>
    </message>
</context>
<context>
    <name>CAnswerDlg</name>
    <message>
        <source>%1のﾚｽﾎﾟﾝｽ</source>
        <translation>Response for %1</translation>
    </message>
    <message>
        <source>ドメイン</source>
        <translation>Domain</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>理由</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>ﾚｽﾎﾟﾝｽ</source>
        <translation>Response</translation>
    </message>
    <message>
        <source>ｻｰﾊﾞｰの答えの全文、読み取り専用</source>
        <translation>The server's whole answer, read-only</translation>
    </message>
    <message>
        <source>%1 (今日まで)</source>
        <translation>%1 (today)</translation>
    </message>
    <message numerus="yes">
        <source>%1 (あと%n日)</source>
        <translation>
            <numerusform>%1 (in %n day)</numerusform>
            <numerusform>%1 (in %n days)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n日前に期限切れ)</source>
        <translation>
            <numerusform>%1 (expired %n day ago)</numerusform>
            <numerusform>%1 (expired %n days ago)</numerusform>
        </translation>
    </message>
    <message>
        <source>%1〜%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 (推定)</source>
        <translation>%1 (estimate)</translation>
    </message>
    <message>
        <source>%1 (ﾚｼﾞｽﾄﾘの日付)</source>
        <translation>%1 (the registry's date)</translation>
    </message>
    <message>
        <source>有効期限</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>登録日</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>IANA ID %1</source>
        <translation>IANA ID %1</translation>
    </message>
    <message>
        <source>%1 (IANA ID %2)</source>
        <translation>%1 (IANA ID %2)</translation>
    </message>
    <message>
        <source>ﾚｼﾞｽﾄﾗ</source>
        <translation>Registrar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>登録済みですが、DNSには載っていません (%1)</source>
        <translation>Taken, but not in the DNS (%1)</translation>
    </message>
    <message>
        <source>ﾈｰﾑｻｰﾊﾞｰ</source>
        <translation>Name servers</translation>
    </message>
    <message>
        <source>DNSSEC</source>
        <translation>DNSSEC</translation>
    </message>
    <message>
        <source>署名あり</source>
        <translation>Signed</translation>
    </message>
    <message>
        <source>署名なし</source>
        <translation>Unsigned</translation>
    </message>
    <message>
        <source>削除の見込み</source>
        <translation>May drop</translation>
    </message>
    <message>
        <source>[ここで切れています: 答えは最初の %L1 バイト (1 MiB、%L2 行目まで) だけを受け取りました。それより後は届いていても表示されません]</source>
        <translation>[Cut here: only the first %L1 bytes (1 MiB, up to line %L2) of the answer were kept. Anything the server sent after them is not shown]</translation>
    </message>
</context>
<context>
    <name>CDomainCheckDlg</name>
    <message>
        <source>TSV (ﾀﾌﾞ区切り) (*.tsv)</source>
        <translation>TSV (tab-separated) (*.tsv)</translation>
    </message>
    <message>
        <source>CSV (ｶﾝﾏ区切り) (*.csv)</source>
        <translation>CSV (comma-separated) (*.csv)</translation>
    </message>
    <message>
        <source>JSON Lines (*.jsonl)</source>
        <translation>JSON Lines (*.jsonl)</translation>
    </message>
    <message>
        <source>入力した名前を調べます</source>
        <translation>Checks the name typed</translation>
    </message>
    <message>
        <source>結果一覧</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>調べた名前ごとに、番号、時刻、名前、結果、ﾚｽﾎﾟﾝｽ</source>
        <translation>One row per checked name: number, time, name, result and response</translation>
    </message>
    <message>
        <source>英数字だけの名前を %1 を付けて調べます</source>
        <translation>Checks a bare name with %1</translation>
    </message>
    <message>
        <source>ドメイン名 or 英数字入力</source>
        <translation>Domain name or bare name</translation>
    </message>
    <message>
        <source>調べるドメイン名、または各ｻﾌｨｯｸｽを付けて調べる英数字だけの名前</source>
        <translation>The domain name to check, or a bare name to check with each ticked suffix</translation>
    </message>
    <message>
        <source>ﾚｽﾎﾟﾝｽを表示(&amp;V)...</source>
        <translation>&amp;View Response...</translation>
    </message>
    <message>
        <source>選択した行をｺﾋﾟｰ(&amp;C)</source>
        <translation>&amp;Copy Selected Rows</translation>
    </message>
    <message>
        <source>ﾚｽﾎﾟﾝｽをｺﾋﾟｰ(&amp;R)</source>
        <translation>Copy &amp;Response</translation>
    </message>
    <message>
        <source>一覧を保存(&amp;S)...</source>
        <translation>&amp;Save List...</translation>
    </message>
    <message>
        <source>一覧をｸﾘｱ(&amp;L)</source>
        <translation>C&amp;lear List</translation>
    </message>
    <message>
        <source>類似名をウォッチ(&amp;K)…</source>
        <translation>Watch Its Loo&amp;kalikes…</translation>
    </message>
    <message>
        <source>一覧を保存</source>
        <translation>Save List</translation>
    </message>
    <message>
        <source>一覧を保存できませんでした。
%1
%2</source>
        <translation>The list could not be saved.
%1
%2</translation>
    </message>
    <message>
        <source>%1 の類似名で、ウォッチリストに新しく追加できるものはありません。</source>
        <translation>No lookalike of %1 can be added to the watch list: none that is not watched already.</translation>
    </message>
    <message numerus="yes">
        <source>%1 の類似名 %n 件をウォッチリストに追加しますか?</source>
        <translation>
            <numerusform>Add %n lookalike of %1 to the watch list?</numerusform>
            <numerusform>Add %n lookalikes of %1 to the watch list?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n 件</source>
        <translation>
            <numerusform>%1: %n name</numerusform>
            <numerusform>%1: %n names</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>すでにウォッチしている %n 件はそのままです。</source>
        <translation>
            <numerusform>%n name watched already stays as it is.</numerusform>
            <numerusform>%n names watched already stay as they are.</numerusform>
        </translation>
    </message>
    <message>
        <source>追加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>ウォッチリスト(&amp;W)…</source>
        <translation>&amp;Watch List…</translation>
    </message>
    <message>
        <source>ウォッチリストに追加(&amp;T)</source>
        <translation>Add to Wa&amp;tch List</translation>
    </message>
    <message>
        <source>ウォッチリストを開けませんでした。
%1</source>
        <translation>The watch list could not be opened.
%1</translation>
    </message>
    <message>
        <source>ウォッチリストに追加できませんでした。
%1</source>
        <translation>The names could not be added to the watch list.
%1</translation>
    </message>
    <message numerus="yes">
        <source>保存もｺﾋﾟｰもしていない行が %n 行あります。閉じるとなくなります。</source>
        <translation>
            <numerusform>%n row was neither saved nor copied. Closing the window loses it.</numerusform>
            <numerusform>%n rows were neither saved nor copied. Closing the window loses them.</numerusform>
        </translation>
    </message>
    <message>
        <source>保存(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>次の名前はウォッチリストに追加できません。
%1</source>
        <translation>These names cannot be added to the watch list.
%1</translation>
    </message>
</context>
<context>
    <name>CWatchListDlg</name>
    <message>
        <source>初回</source>
        <translation>First check</translation>
    </message>
    <message>
        <source>空き</source>
        <translation>Freed</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>Taken</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>有効期限</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Renewed</translation>
    </message>
    <message>
        <source>ﾚｼﾞｽﾄﾗ</source>
        <translation>Registrar</translation>
    </message>
    <message>
        <source>接続不可</source>
        <translation>Unreachable</translation>
    </message>
    <message>
        <source>脱字</source>
        <translation>omission</translation>
    </message>
    <message>
        <source>重複</source>
        <translation>repetition</translation>
    </message>
    <message>
        <source>入れ替え</source>
        <translation>transposition</translation>
    </message>
    <message>
        <source>置き換え</source>
        <translation>replacement</translation>
    </message>
    <message>
        <source>挿入</source>
        <translation>insertion</translation>
    </message>
    <message>
        <source>ビット反転</source>
        <translation>bitsquatting</translation>
    </message>
    <message>
        <source>ハイフン</source>
        <translation>hyphenation</translation>
    </message>
    <message>
        <source>母音違い</source>
        <translation>vowel swap</translation>
    </message>
    <message>
        <source>複数形</source>
        <translation>plural</translation>
    </message>
    <message>
        <source>似た文字</source>
        <translation>homoglyph</translation>
    </message>
    <message>
        <source>TLD 違い</source>
        <translation>TLD swap</translation>
    </message>
    <message>
        <source>%1 が空きになりました</source>
        <translation>%1 is free now</translation>
    </message>
    <message>
        <source>%1 が登録されました</source>
        <translation>%1 has been registered</translation>
    </message>
    <message>
        <source>%1 のｽﾃｰﾀｽが変わりました</source>
        <translation>The status of %1 changed</translation>
    </message>
    <message numerus="yes">
        <source>%1 の有効期限まであと %n 日</source>
        <translation>
            <numerusform>%1 expires in %n day</numerusform>
            <numerusform>%1 expires in %n days</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 の有効期限が延びました</source>
        <translation>%1 was renewed</translation>
    </message>
    <message>
        <source>%1 のﾚｼﾞｽﾄﾗが変わりました</source>
        <translation>The registrar of %1 changed</translation>
    </message>
    <message>
        <source>%1 を確認できません</source>
        <translation>%1 cannot be checked</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>削除の見込み: %1</source>
        <translation>May drop: %1</translation>
    </message>
    <message>
        <source> (%1 の類似名、%2)</source>
        <translation> (a lookalike of %1, %2)</translation>
    </message>
    <message>
        <source>ﾚｼﾞｽﾄﾗ: %1</source>
        <translation>Registrar: %1</translation>
    </message>
    <message>
        <source>登録日: %1</source>
        <translation>Created: %1</translation>
    </message>
    <message>
        <source>ウォッチリスト</source>
        <translation>Watch List</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>削除の見込み</source>
        <translation>May drop</translation>
    </message>
    <message>
        <source>次回ﾁｪｯｸ</source>
        <translation>Next check</translation>
    </message>
    <message>
        <source>類似名のｸﾞﾙｰﾌﾟ</source>
        <translation>Lookalike of</translation>
    </message>
    <message>
        <source>ウォッチリストの名前</source>
        <translation>Watched names</translation>
    </message>
    <message>
        <source>名前ごとに、最後の結果、有効期限、ｽﾃｰﾀｽ、削除の見込み、次回ﾁｪｯｸ、類似名のｸﾞﾙｰﾌﾟ</source>
        <translation>One row per name: last result, expiry, status, forecast, next check and the name it is a lookalike of</translation>
    </message>
    <message>
        <source>時刻</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>理由</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>ｲﾍﾞﾝﾄ</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>変更前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>変更後</source>
        <translation>After</translation>
    </message>
    <message>
        <source>最近 30 日のｲﾍﾞﾝﾄ、新しいものに印</source>
        <translation>The events of the last 30 days, the new ones marked</translation>
    </message>
    <message>
        <source>履歴(&amp;H)</source>
        <translation>&amp;History</translation>
    </message>
    <message>
        <source>ｲﾍﾞﾝﾄ(&amp;E)</source>
        <translation>&amp;Events</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>選択した名前をウォッチリストから外します</source>
        <translation>Removes the selected names from the watch list</translation>
    </message>
    <message>
        <source>今すぐﾁｪｯｸ(&amp;N)</source>
        <translation>Check &amp;Now</translation>
    </message>
    <message>
        <source>ウォッチリストの名前をすべて今すぐ調べます</source>
        <translation>Checks every watched name now</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message numerus="yes">
        <source>%n 件</source>
        <translation>
            <numerusform>%n name</numerusform>
            <numerusform>%n names</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 をウォッチリストから削除しますか?</source>
        <translation>Remove %1 from the watch list?</translation>
    </message>
    <message numerus="yes">
        <source>%n 件の名前をウォッチリストから削除しますか?</source>
        <translation>
            <numerusform>Remove %n name from the watch list?</numerusform>
            <numerusform>Remove %n names from the watch list?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>記録されたﾁｪｯｸ %n 回分の履歴も一緒に削除されます。</source>
        <translation>
            <numerusform>Its history of %n recorded check goes with it.</numerusform>
            <numerusform>The history of %n recorded checks goes with them.</numerusform>
        </translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>ReasonTexts</name>
    <message>
        <source>Content-Type なし</source>
        <translation>no content type</translation>
    </message>
    <message>
        <source>com または .net</source>
        <translation>com or .net</translation>
    </message>
    <message>
        <source>、Retry-After: %1</source>
        <translation>, Retry-After: %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>応答が空です</source>
        <translation>empty answer</translation>
    </message>
    <message>
        <source>応答がテキストではなくバイナリです（%1 バイト）</source>
        <translation>the answer is binary, not text (%1 bytes)</translation>
    </message>
    <message>
        <source>回数制限を受けました: %1</source>
        <translation>rate limited: %1</translation>
    </message>
    <message>
        <source>サービス停止中です: %1</source>
        <translation>unavailable: %1</translation>
    </message>
    <message>
        <source>拒否されました: %1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>登録できない名前です（%1）: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>応答にレコードと「見つからない」の行が両方あります</source>
        <translation>the answer holds both a record and a not-found line</translation>
    </message>
    <message>
        <source>レコードは別の名前のものです: %1</source>
        <translation>the record is of another name: %1</translation>
    </message>
    <message>
        <source>レコードではありません: %1</source>
        <translation>not a record: %1</translation>
    </message>
    <message>
        <source>この名前の WHOIS ｻｰﾊﾞｰがありません</source>
        <translation>no WHOIS server for this name</translation>
    </message>
    <message>
        <source>%1以内に接続できませんでした</source>
        <translation>connect timed out after %1</translation>
    </message>
    <message>
        <source>%1以内に応答が揃いませんでした</source>
        <translation>no complete answer within %1</translation>
    </message>
    <message>
        <source>ｻｰﾊﾞｰが応答せずに接続を閉じました</source>
        <translation>server closed without an answer</translation>
    </message>
    <message>
        <source>ホストが見つかりません: %1</source>
        <translation>host not found: %1</translation>
    </message>
    <message>
        <source>接続を拒否されました</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>接続が切れました: %1</source>
        <translation>connection failed: %1</translation>
    </message>
    <message>
        <source>接続できません: %1</source>
        <translation>cannot connect: %1</translation>
    </message>
    <message>
        <source>回数制限を受けました: ｻｰﾊﾞｰが %1 秒待つよう求めています</source>
        <translation>rate limited: the server asks to wait %1 s</translation>
    </message>
    <message>
        <source>この名前の RDAP サービスがありません</source>
        <translation>no RDAP service serves this name</translation>
    </message>
    <message>
        <source>HTTPS でもループバックでもない RDAP サービスは使いません: %1</source>
        <translation>RDAP service refused, neither HTTPS nor loopback: %1</translation>
    </message>
    <message>
        <source>応答が %1 を超えています</source>
        <translation>answer larger than %1</translation>
    </message>
    <message>
        <source>転送先のないリダイレクトです</source>
        <translation>redirect without a target</translation>
    </message>
    <message>
        <source>リダイレクトが %1 回を超えました</source>
        <translation>more than %1 redirects</translation>
    </message>
    <message>
        <source>HTTPS でないリダイレクトは使いません: %1</source>
        <translation>redirect refused, not HTTPS: %1</translation>
    </message>
    <message>
        <source>ネットワークのエラー（%1）</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>TLS のエラー（%1）</source>
        <translation>TLS failure: %1</translation>
    </message>
    <message>
        <source>HTTP の応答がありません</source>
        <translation>no HTTP answer</translation>
    </message>
    <message>
        <source>回数制限を受けました: HTTP 429</source>
        <translation>rate limited: HTTP 429</translation>
    </message>
    <message>
        <source>HTTP %1 のエラー</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>RDAP の応答ではない 404 です（%1）</source>
        <translation>404 that is not an RDAP answer (%1)</translation>
    </message>
    <message>
        <source>エラーコード %1 の 404 です</source>
        <translation>404 with error code %1</translation>
    </message>
    <message>
        <source>停止または制限の通知がある 404 です</source>
        <translation>404 with an outage or limit notice</translation>
    </message>
    <message>
        <source>応答が JSON ではありません: %2 バイト目で %1</source>
        <translation>answer is not JSON: %1 at byte %2</translation>
    </message>
    <message>
        <source>応答が JSON のオブジェクトではありません</source>
        <translation>answer is not a JSON object</translation>
    </message>
    <message>
        <source>応答はドメインではなく「%1」のものです</source>
        <translation>answer describes &quot;%1&quot;, not a domain</translation>
    </message>
    <message>
        <source>応答に objectClassName がありません</source>
        <translation>answer names no objectClassName</translation>
    </message>
    <message>
        <source>応答に ldhName がありません</source>
        <translation>answer names no ldhName</translation>
    </message>
    <message>
        <source>応答は「%2」ではなく「%1」のものです</source>
        <translation>answer is for &quot;%1&quot;, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>名前を受け付けません: 空です</source>
        <translation>name rejected: empty</translation>
    </message>
    <message>
        <source>名前を受け付けません: 中に空白があります</source>
        <translation>name rejected: blank inside</translation>
    </message>
    <message>
        <source>名前を受け付けません: 制御文字があります</source>
        <translation>name rejected: control character</translation>
    </message>
    <message>
        <source>名前を受け付けません: 正しいホスト名ではありません</source>
        <translation>name rejected: not a valid host name</translation>
    </message>
    <message>
        <source>名前を受け付けません: 63 バイトを超えるラベルがあります</source>
        <translation>name rejected: a label longer than 63 bytes</translation>
    </message>
    <message>
        <source>名前を受け付けません: %1 バイトを超えています</source>
        <translation>name rejected: longer than %1 bytes</translation>
    </message>
    <message>
        <source>名前を受け付けません（IDNA2008: %1）</source>
        <translation>name rejected: %1</translation>
    </message>
    <message>
        <source>そのトップレベルドメインはありません: .%1</source>
        <translation>no such top-level domain: .%1</translation>
    </message>
    <message>
        <source>名前を受け付けません: ﾊﾟﾌﾞﾘｯｸｻﾌｨｯｸｽそのもので、その下の名前ではありません</source>
        <translation>name rejected: a public suffix, not a name under one</translation>
    </message>
    <message>
        <source>名前を受け付けません: 登録できるのは .%1 の直下の名前だけです</source>
        <translation>name rejected: only a name directly under .%1 can be registered</translation>
    </message>
    <message>
        <source>%1 のﾚｼﾞｽﾄﾘは照会サービスを提供していません</source>
        <translation>the registry of %1 offers no look-up service</translation>
    </message>
    <message>
        <source>%1 のﾚｼﾞｽﾄﾘには WHOIS ｻｰﾊﾞｰがありません</source>
        <translation>the %1 registry has no WHOIS server</translation>
    </message>
    <message>
        <source>%1 のﾚｼﾞｽﾄﾘには RDAP サービスがありません</source>
        <translation>the %1 registry has no RDAP service</translation>
    </message>
    <message>
        <source>WHOIS ｻｰﾊﾞｰが差し替えられた名前に RDAP サービスが指定されていません</source>
        <translation>no RDAP service named for a name whose WHOIS server was replaced</translation>
    </message>
    <message>
        <source>この名前のｻｰﾊﾞｰが指定されていません</source>
        <translation>no server given for this name</translation>
    </message>
    <message>
        <source>名前が長すぎます</source>
        <translation>name too long</translation>
    </message>
    <message>
        <source>ウィンドウが閉じられたためﾁｪｯｸを終えました</source>
        <translation>check ended: the window was closed</translation>
    </message>
    <message>
        <source>ﾁｪｯｸを中止しました</source>
        <translation>check aborted</translation>
    </message>
    <message>
        <source>見つかりません。ただしこのﾚｼﾞｽﾄﾘの RDAP サービスは登録済みの名前にもそう答えることがあります</source>
        <translation>not found, which this registry's RDAP service also says of some registered names</translation>
    </message>
    <message>
        <source>RDAP: 見つかりません。ただしこのﾚｼﾞｽﾄﾘの RDAP サービスは登録済みの名前にもそう答えることがあり、確かめる WHOIS ｻｰﾊﾞｰがありません</source>
        <translation>RDAP: not found, which this registry's RDAP service also says of some registered names; no WHOIS server to confirm it</translation>
    </message>
    <message>
        <source>WHOIS: %1、RDAP: %2</source>
        <translation>WHOIS: %1; RDAP: %2</translation>
    </message>
    <message>
        <source>RDAP: %1、WHOIS: %2</source>
        <translation>RDAP: %1; WHOIS: %2</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 ミリ秒</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 バイト</source>
        <translation>%1 bytes</translation>
    </message>
</context>
<context>
    <name>Resource</name>
    <message>
        <source>FELDARIN のﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <translation>&amp;About FELDARIN...</translation>
    </message>
    <message>
        <source>Windows ｿｹｯﾄの初期化に失敗しました。</source>
        <translation>Windows sockets initialization failed.</translation>
    </message>
</context>
<context>
    <name>ResultListModel</name>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ドメイン</source>
        <translation>Domain</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>レスポンス</source>
        <translation>Response</translation>
    </message>
    <message>
        <source>…全文はﾀﾞﾌﾞﾙｸﾘｯｸで表示</source>
        <translation>… double-click for the whole answer</translation>
    </message>
    <message>
        <source>有効期限 %1</source>
        <translation>Expires %1</translation>
    </message>
</context>
<context>
    <name>WatchErrorTexts</name>
    <message>
        <source>ウォッチリストのファイル %1: %2</source>
        <translation>watch list file %1: %2</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>開かれていません</source>
        <translation>not open</translation>
    </message>
    <message>
        <source>ファイルがありません</source>
        <translation>it does not exist</translation>
    </message>
    <message>
        <source>ファイルではありません</source>
        <translation>it is not a file</translation>
    </message>
    <message>
        <source>ファイルまたはそのフォルダーを作れません</source>
        <translation>it or its folder cannot be made</translation>
    </message>
    <message>
        <source>ここでは読むことしかできません</source>
        <translation>it may only be read here</translation>
    </message>
    <message>
        <source>SQLite のデータベースではありません。そのままにしてあります</source>
        <translation>it is not an SQLite database; it was left as it is</translation>
    </message>
    <message>
        <source>ほかのプログラムのデータベースです。そのままにしてあります</source>
        <translation>it is another program's database; it was left as it is</translation>
    </message>
    <message>
        <source>このプログラムより新しいウォッチリストです。そのままにしてあります</source>
        <translation>it is a watch list newer than this program; it was left as it is</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています。そのままにしてあります</source>
        <translation>it is cut short; it was left as it is</translation>
    </message>
    <message>
        <source>ファイルのヘッダーが壊れています。そのままにしてあります</source>
        <translation>its header is damaged; it was left as it is</translation>
    </message>
    <message>
        <source>ウォッチリストの版がありません。そのままにしてあります</source>
        <translation>it names no schema version; it was left as it is</translation>
    </message>
    <message>
        <source>表 %1 がありません。そのままにしてあります</source>
        <translation>it has no table %1; it was left as it is</translation>
    </message>
    <message>
        <source>読めません</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>壊れています。そのままにしてあります</source>
        <translation>it is damaged; it was left as it is</translation>
    </message>
    <message>
        <source>問い合わせに使う名前の形がない名前があります</source>
        <translation>a name to watch has no request form</translation>
    </message>
    <message>
        <source>ディスクがいっぱいです</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>ほかのプロセスが使っています</source>
        <translation>another process keeps it locked</translation>
    </message>
    <message>
        <source>読み書きに失敗しました</source>
        <translation>it could not be read or written</translation>
    </message>
</context>
</TS>
